#pragma once

#include "dsp/blocks/linear_ramp.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace tolvin::dsp
{
/** A group of linearly smoothed values that share one sample rate and one
    ramp time (gains, filter coefficients, dry and wet amounts). The owner
    writes sampleRate and rampTime, calls reset, then sets targets and
    advances each value. Allocation-free. */
template <std::size_t N>
struct SmoothedValues
{
    using Value = LinearRamp;

    /** Every value at 0, ramps of 0.01 s at 44.1 kHz. */
    SmoothedValues() noexcept { reset(); }

    /** As the default, with the two values resting on first and second. */
    SmoothedValues (float first, float second) noexcept requires (N == 2)
    {
        reset();
        values[0].setCurrentAndTargetValue (first);
        values[1].setCurrentAndTargetValue (second);
    }

    /** Ends every ramp at its target and gives the ramps to come
        floor (rampTime × sampleRate) steps, the product taken in double
        precision: the default 0.01 s at 44.1 kHz gives 440 steps, since 0.01
        in single precision is a little less than 0.01. */
    void reset() noexcept
    {
        const auto steps = rampSteps();
        for (auto& value : values)
            value.setRampLength (steps);
    }

    /** floor (rampTime × sampleRate) in double precision: the steps reset
        gives, for other ramps that must keep in step with these. */
    int rampSteps() const noexcept
    {
        return static_cast<int> (std::floor (static_cast<double> (rampTime) * static_cast<double> (sampleRate)));
    }

    std::array<Value, N> values;
    /** In Hz; takes effect at the next reset. */
    float sampleRate = 44100.0f;
    /** In seconds; takes effect at the next reset. */
    float rampTime = 0.01f;
};
} // namespace tolvin::dsp
