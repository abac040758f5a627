#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace tolvin::dsp
{
/** Writes the linear ramp of the smoothed value into every channel of the
    region and advances the value by the region's length: the ramp's samples
    while it runs (its last sample exactly the target), the target after it.
    Allocation-free; a region of 0 samples writes and advances nothing. */
void fillFromSmoothedValue (juce::SmoothedValue<float>& value, juce::dsp::AudioBlock<float> region) noexcept;
} // namespace tolvin::dsp
