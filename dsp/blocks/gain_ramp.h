#pragma once

#include "dsp/blocks/linear_ramp.h"

#include <juce_dsp/juce_dsp.h>

namespace tolvin::dsp
{
/** Multiplies every channel of the block by the ramp's next samples (the
    values LinearRamp::fill would write) and advances the ramp by the block's
    length. Only the ramping part goes sample by sample; after it a gain of 1
    leaves the block, 0 clears it, any other gain is one vector multiply. */
void applyGainRamp (LinearRamp& gain, const juce::dsp::AudioBlock<float>& block) noexcept;

/** As the in-place form, writing input × gain into the output block (the
    output's channels and length govern). */
void applyGainRamp (LinearRamp& gain, const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;
} // namespace tolvin::dsp
