/*
 * Runs the caller's render once and hands its blocks to an audio file, a CSV file or both. When a
 * CSV file is wanted, its atomic write is the outer step and the render runs inside it: each block
 * is first gathered in memory for the audio file, then passed on as CSV rows. The audio file is
 * written as soon as the render ends, while the CSV write is still open, so a failure of the audio
 * file makes the CSV step fail too.
 */
#include "tools/graph_run/rendered_files.h"

#include "audio_files/audio_file_data.h"
#include "foundation/atomic_file_write.h"
#include "tools/graph_run/csv_sample_writer.h"

#include <array>
#include <vector>

namespace tolvin::graph_run
{
namespace
{
    constexpr int numChannels = 2;

    /** The CSV columns: the output's channels, then each probe's. */
    juce::StringArray getColumnNames (const Options& options)
    {
        // The order must match the channel order of the rendered blocks, since the CSV writer gets
        // names and samples separately. One probe "eq.out" gives out.0, out.1, eq.out.0, eq.out.1
        // for channels 0 to 3.
        juce::StringArray names { "out.0", "out.1" };
        for (const auto& probe : options.probes)
            names.addArray ({ probe + ".0", probe + ".1" });
        return names;
    }

    /** The depth the output is written at: WAV keeps the engine's floats, the
        other formats take 24 bits. */
    std::uint32_t getOutputBits (const juce::File& output)
    {
        return AudioFileData::getFileFormat (output.getFullPathName()) == AudioFileData::FileFormat::wav ? 32 : 24;
    }
} // namespace

juce::Result writeRenderedFiles (const Options& options, const juce::StringArray& watches,
                                 const std::function<bool (const BlockSink&)>& renderInto)
{
    // The WAV file takes its place before the CSV file does: a folder that cannot
    // be replaced by the second must stop both before either is written.
    for (const auto* target : { &options.output, &options.csv })
        if (*target && (*target)->isDirectory())
            return juce::Result::fail ("'" + (*target)->getFullPathName() + "': a folder is in its place");

    // The output is gathered whole, then written in the format of its extension.
    std::optional<juce::Result> wavResult;
    // Returns whether the render and the audio file both succeeded. The reason for a failure goes
    // into wavResult, which stays empty when no audio file was asked for.
    const auto renderWav = [&] (const BlockSink& alsoTo)
    {
        if (! options.output)
            return renderInto (alsoTo);
        std::array<std::vector<float>, numChannels> channels;
        const auto renderedAll = renderInto (
            [&] (const RenderedBlock& block)
            {
                for (int c = 0; c < numChannels; ++c)
                {
                    // The block only refers to a buffer held elsewhere, so its samples are copied
                    // out here. Channels from 2 up belong to probes and reach the CSV file alone.
                    const auto* samples = block.channels.getReadPointer (c);
                    channels[static_cast<std::size_t> (c)].insert (channels[static_cast<std::size_t> (c)].end(),
                                                                   samples, samples + block.numSamples);
                }
                // An empty sink counts as success, which lets a run without a CSV file go on.
                return ! alsoTo || alsoTo (block);
            });
        if (! renderedAll)
        {
            wavResult = juce::Result::fail ("the graph did not render");
            return false;
        }
        AudioFileData rendered;
        rendered.sampleRate = options.sampleRate;
        rendered.numChannels = numChannels;
        rendered.bitsPerSample = getOutputBits (*options.output);
        // Both vectors grow by the same numSamples, so channel 0 gives the length for both: three
        // blocks of 128 make 384 frames.
        rendered.length = static_cast<std::uint32_t> (channels[0].size());
        rendered.buffer.setSize (numChannels, static_cast<int> (rendered.length));
        for (int c = 0; c < numChannels; ++c)
            rendered.buffer.copyFrom (c, 0, channels[static_cast<std::size_t> (c)].data(),
                                      static_cast<int> (rendered.length));
        const auto error = rendered.writeToFile (*options.output, {});
        wavResult = error ? juce::Result::fail (error.message()) : juce::Result::ok();
        return ! error;
    };
    const auto named = [] (const juce::File& file, const juce::Result& result)
    {
        return result.wasOk() ? result
                              : juce::Result::fail ("'" + file.getFullPathName() + "': " + result.getErrorMessage());
    };
    // Without a CSV file the options must name an output, which is dereferenced here. In that case
    // renderWav has filled wavResult whenever it returns false.
    if (! options.csv)
        return named (*options.output, renderWav ({}) ? juce::Result::ok() : *wavResult);

    const auto csvResult = writeFileAtomically (
        *options.csv,
        [&] (juce::OutputStream& stream)
        {
            CsvSampleWriter csv (stream, getColumnNames (options), watches);
            return renderWav ([&] (const RenderedBlock& block)
                              { return csv.write (block.channels, block.numSamples, block.watched); });
        });
    // Checked before csvResult, because a failed audio file also makes the CSV callback return
    // false and the message would otherwise name the wrong file.
    if (wavResult && wavResult->failed())
        return named (*options.output, *wavResult);
    return named (*options.csv, csvResult);
}

} // namespace tolvin::graph_run
