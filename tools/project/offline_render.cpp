/*
 * Runs the engine faster or slower than real time, block after block, and streams the result into
 * a WAV file. renderOffline opens the input, gives the engine its format and checks that there is
 * a graph before it hands renderBlocks to the atomic file writer as a callback. One BlockContext
 * carries the sample position through the loop, and that position also says where the input is
 * read.
 */
#include "tools/project/offline_render.h"

#include "audio_files/audio_file_formats.h"
#include "engine/audio_engine.h"
#include "foundation/logging.h"
#include "tools/graph_run/float_wav_file.h"

#include <array>

namespace tolvin::project_tool
{
namespace
{
    constexpr int numChannels = 2;

    bool renderBlocks (AudioEngine& engine, const graph_run::Options& options, juce::AudioFormatReader* input,
                       juce::AudioFormatWriter& output)
    {
        const auto maxBlockSize = options.getMaxBlockSize();
        juce::AudioBuffer<float> in (numChannels, maxBlockSize), out (numChannels, maxBlockSize);
        // Cleared once, because without an input file nothing writes to this buffer again and
        // every block stays silent.
        in.clear();
        BlockContext context;
        for (int block = 0; block < options.blocks; ++block)
        {
            const auto blockSize = options.getBlockSize (block);
            const auto length = static_cast<std::size_t> (blockSize);
            context.numSamples = blockSize;
            // Derived from the sample count, not summed block by block, so rounding does not build
            // up: at 48000 Hz the block at sample 24000 starts at 0.5 s.
            context.timeInSeconds = static_cast<double> (context.timeInSamples) / options.sampleRate;
            // The reader writes zeros past the file's end, and a mono file on both channels.
            if (input != nullptr && ! input->read (&in, 0, blockSize, context.timeInSamples, true, true))
                return false;
            // The buffers have the largest block's length; the views cut them to this block, so a
            // shorter one does not carry samples left by a longer one.
            const std::array inputs { juce::dsp::AudioBlock<const float> (in).getSubBlock (0, length) };
            const std::array outputs { juce::dsp::AudioBlock<float> (out).getSubBlock (0, length) };
            engine.processBlock (context, inputs, outputs);
            if (! output.writeFromAudioSampleBuffer (out, 0, blockSize))
                return false;
            context.timeInSamples += blockSize;
        }
        return true;
    }
} // namespace

bool renderOffline (AudioEngine& engine, const graph_run::Options& options)
{
    const auto formats = AudioFileData::Formats::get();
    std::unique_ptr<juce::AudioFormatReader> input;
    if (options.input)
    {
        input.reset (formats->createReaderFor (*options.input));
        if (input == nullptr)
        {
            logError ("Render: cannot read the audio file '{}'", options.input->getFullPathName());
            return false;
        }
    }
    engine.setProcessingFormat (options.sampleRate, options.getMaxBlockSize());
    // Checked before the writer is called, so a project without a graph leaves an existing output
    // file as it was.
    if (engine.getIO() == nullptr)
    {
        logError ("Render: the project has no audio graph to render");
        return false;
    }
    const auto written = graph_run::writeFloatWavAtomically (
        *options.output, options.sampleRate, numChannels,
        [&] (juce::AudioFormatWriter& writer) { return renderBlocks (engine, options, input.get(), writer); });
    if (written.failed())
        logError ("Render: cannot write '{}': {}", options.output->getFullPathName(), written.getErrorMessage());
    return written.wasOk();
}
} // namespace tolvin::project_tool
