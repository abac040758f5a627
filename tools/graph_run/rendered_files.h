#pragma once

#include "tools/graph_run/graph_run_options.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tolvin::graph_run
{
/** One rendered block: the output's two channels, then two for each probe,
    and a CSV cell for each watched property as it stood after the block. */
struct RenderedBlock
{
    const juce::AudioBuffer<float>& channels;
    int numSamples;
    const juce::StringArray& watched;
};

/** Takes each rendered block. */
using BlockSink = std::function<bool (const RenderedBlock& block)>;

/** Renders once (renderInto hands every block to the sink it is given) into the
    audio file (in the format of its extension: 32-bit float WAV, else 24 bits),
    the CSV file or both that the options name, each written atomically:
    a failure leaves the old files and names the file that failed. The CSV file
    has a column for each of the watches after the channels. */
juce::Result writeRenderedFiles (const Options& options, const juce::StringArray& watches,
                                 const std::function<bool (const BlockSink&)>& renderInto);
} // namespace tolvin::graph_run
