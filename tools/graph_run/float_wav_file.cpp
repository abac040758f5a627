#include "tools/graph_run/float_wav_file.h"

#include "foundation/atomic_file_write.h"

namespace tolvin::graph_run
{
namespace
{
    // The WAV writer owns the stream it writes to and seeks back to finish the
    // header; this hands it the atomic write's stream without giving that away.
    class BorrowedOutputStream final : public juce::OutputStream
    {
    public:
        explicit BorrowedOutputStream (juce::OutputStream& target) : stream (target) {}

        void flush() override { stream.flush(); }
        bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
        juce::int64 getPosition() override { return stream.getPosition(); }
        bool write (const void* data, std::size_t numBytes) override { return stream.write (data, numBytes); }

    private:
        juce::OutputStream& stream;
    };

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
