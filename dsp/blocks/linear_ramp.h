#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

namespace tolvin::dsp
{
/** A value that moves to a new target in equal steps over a set number of
    samples and then holds it: each sample adds the step to the last, and the
    ramp's last sample is the target exactly (sample for sample what
    juce::SmoothedValue<float>'s linear ramp gives, but for a target
    approximately equal to the last: see setTargetValue). The ramp under
    SmoothedValues, the state-variable sections and the gain ramp.
    Allocation-free. */
class LinearRamp
{
public:
    /** Sets the length of the ramps to come, in samples (0 or less: a new
        target is taken at once) and ends a ramp under way at its target. */
    void setRampLength (int numSamples) noexcept;

    /** Jumps to the value, without a ramp. */
    void setCurrentAndTargetValue (float value) noexcept;

    /** Starts a ramp from the current value to the new target. A value
        approximately equal to the target it has (within FLT_MIN, or
        FLT_EPSILON of the larger magnitude) changes nothing, so a setting
        that only rounds differently does not restart a ramp; a value that is
        not a number is always a change. */
    void setTargetValue (float value) noexcept;

    /** The value of the last sample written (or the one jumped to). */
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    bool isRamping() const noexcept { return remaining > 0; }
    /** The samples left before the value rests on its target (0 at rest). */
    int getRemainingSteps() const noexcept { return remaining; }

    /** Advances one sample and returns its value: the ramp's next step while
        it runs, the target after it. */
    float getNextValue() noexcept
    {
        if (remaining > 0)
        {
            // Stepwise, not current + i * step, so that every sample rounds
            // as the reference ramp's does.
            --remaining;
            current = remaining > 0 ? current + step : target;
        }
        return current;
    }

    /** Writes the next samples into every channel of the region and advances
        by its length: the ramp's samples while it runs, the target after it.
        A region without samples or channels writes and advances nothing. */
    void fill (juce::dsp::AudioBlock<float> region) noexcept;

    /** Writes the ramp's next samples while it runs, at most maximum of
        them, and advances by as many; returns how many it wrote (0 when the
        ramp rests on its target). */
    std::size_t fillRamp (float* samples, std::size_t maximum) noexcept;

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;
    int rampLength = 0;
};
} // namespace tolvin::dsp
