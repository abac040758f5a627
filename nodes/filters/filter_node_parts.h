#pragma once

// What the filter nodes share: their mode choices, their filters' spec and
// the run of a filter from a node's input into its output.

#include "engine/audio_processor_node.h"

#include <juce_dsp/juce_dsp.h>

namespace tolvin
{
/** The choices of a filter node's "mode", by the names scripts give them. */
namespace filter_modes
{
    inline const juce::Identifier lowPass { "lpf" };
    inline const juce::Identifier bandPass { "bpf" };
    inline const juce::Identifier highPass { "hpf" };
} // namespace filter_modes

/** What a node's filter is prepared with: the rate, the largest block, and
    two channels when the node's input is stereo, else one. */
inline juce::dsp::ProcessSpec makeFilterSpec (AudioProcessorNode& node, double sampleRate, int maxBlockSize)
{
    return { sampleRate, static_cast<juce::uint32> (maxBlockSize), node.hasStereoInput() ? 2u : 1u };
}

/** Runs a filter (anything with a non-replacing process) from the input's
    block, zeros while it is silent, into every sample of the output, which
    has the input's channels. */
template <typename Filter>
void filterInputIntoOutput (Filter& filter, const AudioInput& input, AudioOutput& output) noexcept
{
    const auto in = input.getReadBlock();
    auto out = output.getWriteBlock();
    filter.process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
}
} // namespace tolvin
