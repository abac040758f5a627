#include "tools/graph_run/rendered_files.h"

#include "foundation/atomic_file_write.h"
#include "tools/graph_run/csv_sample_writer.h"
#include "tools/graph_run/float_wav_file.h"

namespace tolvin::graph_run
{
namespace
{
    constexpr int numChannels = 2;

    /** The CSV columns: the output's channels, then each probe's. */
    juce::StringArray getColumnNames (const Options& options)
    {
        juce::StringArray names { "out.0", "out.1" };
        for (const auto& probe : options.probes)
            names.addArray ({ probe + ".0", probe + ".1" });
        return names;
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

    std::optional<juce::Result> wavResult;
    const auto renderWav = [&] (const BlockSink& alsoTo)
    {
        if (! options.output)
            return renderInto (alsoTo);
        wavResult = writeFloatWavAtomically (*options.output, options.sampleRate, numChannels,
                                             [&] (juce::AudioFormatWriter& writer)
                                             {
                                                 return renderInto (
                                                     [&] (const RenderedBlock& block)
                                                     {
                                                         return writer.writeFromFloatArrays (
                                                                    block.channels.getArrayOfReadPointers(),
                                                                    numChannels, block.numSamples)
                                                                && (! alsoTo || alsoTo (block));
                                                     });
                                             });
        return wavResult->wasOk();
    };
    const auto named = [] (const juce::File& file, const juce::Result& result)
    {
        return result.wasOk() ? result
                              : juce::Result::fail ("'" + file.getFullPathName() + "': " + result.getErrorMessage());
    };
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
    if (wavResult && wavResult->failed())
        return named (*options.output, *wavResult);
    return named (*options.csv, csvResult);
}

} // namespace tolvin::graph_run
