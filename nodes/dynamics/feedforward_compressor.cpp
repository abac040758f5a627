#include "nodes/dynamics/feedforward_compressor.h"

#include "dsp/blocks/one_pole_coefficient.h"

#include <cmath>

namespace tolvin::dsp
{
float automaticMakeUpGain (float threshold, float slope) noexcept
{
    return (std::sqrt ((threshold + 60.0f) / 60.0f) * 60.0f - 60.0f) * (slope * slope - 1.0f) / 2.0f;
}

// In the body: the threshold and slope are declared after the make-up.
FeedforwardCompressor::FeedforwardCompressor() noexcept
{
    autoMakeUpGain = automaticMakeUpGain (threshold, slope);
}

void FeedforwardCompressor::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = static_cast<float> (spec.sampleRate);
    attackCoefficient = onePoleCoefficient (attackTime, sampleRate);
    releaseCoefficient = onePoleCoefficient (releaseTime, sampleRate);
    dryGain.value.sampleRate = sampleRate;
    dryGain.value.reset();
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

void FeedforwardCompressor::setAttackTime (float seconds) noexcept
{
    attackTime = seconds;
    attackCoefficient = onePoleCoefficient (attackTime, sampleRate);
}

void FeedforwardCompressor::setReleaseTime (float seconds) noexcept
{
    releaseTime = seconds;
    releaseCoefficient = onePoleCoefficient (releaseTime, sampleRate);
}

void FeedforwardCompressor::setLevelDetectorMode (int mode) noexcept
{
    if (mode == levelDetectorMode)
        return;
    levelDetectorMode = mode;
    reset();
}

void FeedforwardCompressor::setConfiguration (int newConfiguration) noexcept
{
    if (newConfiguration == configuration)
        return;
    configuration = newConfiguration;
    reset();
}
} // namespace tolvin::dsp
