#pragma once

#include "tools/graph_run/graph_run_options.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace tolvin::graph_run
{
/** Takes each rendered block: the output's two channels, then two for each probe. */
using BlockSink = std::function<bool (const juce::AudioBuffer<float>& channels, int numSamples)>;

/** Renders once (renderInto hands every block to the sink it is given) into the
    WAV file, the CSV file or both that the options name, each written atomically:
    a failure leaves the old files and names the file that failed. */
juce::Result writeRenderedFiles (const Options& options, const std::function<bool (const BlockSink&)>& renderInto);
} // namespace tolvin::graph_run
