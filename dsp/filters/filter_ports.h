#pragma once

#include "engine/audio_input.h"
#include "engine/audio_output.h"
#include "foundation/identifiers.h"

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
