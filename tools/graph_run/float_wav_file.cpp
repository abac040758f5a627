#include "tools/graph_run/float_wav_file.h"

#include "foundation/atomic_file_write.h"
#include "foundation/borrowed_output_stream.h"

namespace tolvin::graph_run
{
namespace
{
    constexpr int floatBits = 32;
} // namespace

juce::Result writeFloatWavAtomically (const juce::File& target, double sampleRate, int numChannels,
                                      const std::function<bool (juce::AudioFormatWriter&)>& writeSamples)
{
    return writeFileAtomically (
        target,
        [&] (juce::OutputStream& stream)
        {
            juce::WavAudioFormat wav;
            // The writer owns its stream and seeks back to finish the header.
            auto borrowed = std::make_unique<BorrowedOutputStream> (stream);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                borrowed.get(), sampleRate, static_cast<unsigned int> (numChannels), floatBits, {}, 0));
            if (writer == nullptr)
                return false;
            borrowed.release(); // the writer owns it now
            if (! writeSamples (*writer))
                return false;
            // The header gets its final sizes when the writer goes.
            writer.reset();
            return true;
        });
}
} // namespace tolvin::graph_run
