/*
 * Keeps the automatic make-up in step with threshold and slope, so the kernels can read it as a
 * ready value.
 */
#include "nodes/dynamics/feedforward_compressor.h"

#include <cmath>

namespace tolvin::dsp
{
float automaticMakeUpGain (float threshold, float slope) noexcept
{
    // A threshold below −60 dB would make the root's argument negative and the result not a
    // number.
    return (std::sqrt ((threshold + 60.0f) / 60.0f) * 60.0f - 60.0f) * (slope * slope - 1.0f) / 2.0f;
}

// The make-up belongs to the base, built before the threshold and slope.
FeedforwardCompressor::FeedforwardCompressor() noexcept
{
    // The setters skip equal values, so setting the defaults again would not compute this.
    autoMakeUpGain = automaticMakeUpGain (threshold, slope);
}

void FeedforwardCompressor::reset() noexcept
{
    envelope = 0.0f;
    dryGain.value.reset();
}

void FeedforwardCompressor::setThreshold (float decibels) noexcept
{
    if (decibels == threshold)
        return;
    threshold = decibels;
    autoMakeUpGain = automaticMakeUpGain (threshold, slope);
}

void FeedforwardCompressor::setSlope (float newSlope) noexcept
{
    if (newSlope == slope)
        return;
    slope = newSlope;
    autoMakeUpGain = automaticMakeUpGain (threshold, slope);
}

} // namespace tolvin::dsp
