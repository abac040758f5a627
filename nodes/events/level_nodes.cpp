/*
 * Applies gains given in dB, one that can be learned from the input and one that is modulated with
 * separate rise and fall times. Both nodes convert dB to a linear factor with gainOf, make it the
 * target of a LinearRamp and let applyGainRamp scale the block. LearnGain gathers peak and squares
 * in measureBlock, and updateParameters decides when applyMeasurement turns them into a new
 * target. In both, initialise sets the ramp straight to its gain, so playback does not begin with
 * a fade.
 */
#include "nodes/events/level_nodes.h"

#include "dsp/blocks/gain_ramp.h"
#include "nodes/events/ramp_length.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace
{
    inline const juce::Identifier peakMode { "peak" };
    inline const juce::Identifier rmsMode { "rms" };
    // The position of rmsMode in the choice list of LearnGain's constructor; the two must change
    // together.
    constexpr int rmsIndex = 1;

    constexpr double maximumTime = 10.0;
    constexpr double defaultTime = 0.01;

    /** 10^(dB/20) above −100 dB, else 0. */
    float gainOf (double decibels) noexcept
    {
        return juce::Decibels::decibelsToGain (static_cast<float> (decibels), -100.0f);
    }
} // namespace

LearnGain::LearnGain (const DataTree& tree)
    : measure (ids::measure, 0, 1, tree, 0), mode (ids::mode, { peakMode, rmsMode }, tree, peakMode),
      gain (ids::gain, minimumDecibels, maximumDecibels, tree, 0.0),
      target (ids::target, minimumDecibels, maximumDecibels, tree, 0.0),
      gainTree (tree.getChildWithProperty (ids::objectName, ids::gain.toString()))
{
    addPorts (audioIn, audioOut);
    smoothedGain.setCurrentAndTargetValue (1.0f);
    // Forced because the stored last values start at 0 dB, the parameters' default: unforced, a
    // target of 0 dB would look unchanged and leave targetLevel at 0.1 instead of 1.
    updateParameters (true);
}

void LearnGain::prepare (double sampleRate, int)
{
    smoothedGain.setRampLength (rampLengthInSamples (rampSeconds, sampleRate));
}

void LearnGain::initialise()
{
    // Runs before the clearing, as it may still apply a measurement that has just ended, and
    // before the jump, which needs the new target.
    updateParameters (false);
    clearMeasurement();
    smoothedGain.setCurrentAndTargetValue (smoothedGain.getTargetValue());
}

void LearnGain::clearMeasurement() noexcept
{
    peak = 0.0;
    sumOfSquares = 0.0;
    sampleCount = 0;
}

void LearnGain::updateParameters (bool force) noexcept
{
    if (const auto decibels = gain.getValue(); force || decibels != lastGain)
    {
        smoothedGain.setTargetValue (gainOf (decibels));
        lastGain = decibels;
    }

    if (const auto decibels = target.getValue(); force || decibels != lastTarget)
    {
        targetLevel = gainOf (decibels);
        lastTarget = decibels;
    }

    // Here measuring still tells the state before this call. If the mode changes just as a
    // measurement ends, this branch skips it and the one below applies it, with currentMode
    // already updated.
    if (const auto index = mode.getIndex(); index != lastMode)
    {
        currentMode = index;
        if (! measuring && ! force)
            applyMeasurement();
        lastMode = index;
    }

    const bool measureNow = measure.getValue() != 0;
    if (! measureNow && measuring)
        applyMeasurement();
    if (measureNow && ! measuring)
        clearMeasurement();
    measuring = measureNow;
}

void LearnGain::applyMeasurement() noexcept
{
    float level = static_cast<float> (peak);
    if (currentMode == rmsIndex)
        level =
            sampleCount == 0 ? 0.0f : static_cast<float> (std::sqrt (sumOfSquares / static_cast<double> (sampleCount)));

    // Limited to the range of "gain" before it is applied, so that the ramp
    // never heads for a gain that the parameter cannot hold.
    const auto learned = level == 0.0f ? 1.0f : targetLevel / std::max (level, smallestLevel);
    const auto decibels =
        learned > 0.0f ? std::max (20.0 * std::log10 (static_cast<double> (learned)), -100.0) : -100.0;
    const auto written = std::clamp (decibels, minimumDecibels, maximumDecibels);
    smoothedGain.setTargetValue (written == decibels ? learned : gainOf (written));

    // The parameter's listener takes the value at once; "value" exists, so
    // writing a number allocates nothing.
    if (gainTree.isValid())
        gainTree.setProperty (ids::value, written, nullptr);
}

void LearnGain::measureBlock() noexcept
{
    const auto numSamples = audioIn.getNumSamples();
    for (std::size_t c = 0; c < audioIn.getNumChannels(); ++c)
    {
        const auto* samples = audioIn.getReadPointer (c);
        for (std::size_t s = 0; s < numSamples; ++s)
        {
            const auto x = samples[s];
            // std::max keeps peak when x is NaN, so a NaN shows up only in sumOfSquares.
            peak = std::max (peak, static_cast<double> (std::abs (x)));
            sumOfSquares += static_cast<double> (x * x);
        }
    }
    // Counts the samples of all channels, so the RMS is one average over them: 512 stereo samples
    // add 1024.
    sampleCount += numSamples * audioIn.getNumChannels();

    // A measurement that met an infinity or a NaN starts again.
    if (! std::isfinite (peak) || ! std::isfinite (sumOfSquares))
        clearMeasurement();
}

void LearnGain::process (const BlockContext& context)
{
    // An empty block has no end to take parameters at, and nothing to write.
    if (context.numSamples == 0)
        return;

    // Comes before measuring, so the block in which "measure" turns 1 is measured and the one in
    // which it returns to 0 is not.
    updateParameters (false);
    if (measuring)
        measureBlock();

    auto out = audioOut.getWriteBlock();
    dsp::applyGainRamp (smoothedGain, { audioIn.getReadBlock(), out });
}

DecibelGain::DecibelGain (const DataTree& tree)
    : gain (ids::gain, -80.0, 40.0, tree, 0.0), attackTime (ids::attackTime, 0.0, maximumTime, tree, defaultTime),
      releaseTime (ids::releaseTime, 0.0, maximumTime, tree, defaultTime)
{
    addPorts (audioIn, gain, audioOut);
}

void DecibelGain::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void DecibelGain::initialise()
{
    lastGain = gain.getValueAtBlockStart();
    linearGain.setCurrentAndTargetValue (gainOf (lastGain));
}

void DecibelGain::process (const BlockContext& context)
{
    // An empty block has no end to take parameters at, and nothing to write.
    if (context.numSamples == 0)
        return;

    if (const auto decibels = gain.getValueAtBlockEnd(); decibels != lastGain)
    {
        lastGain = decibels;
        const auto factor = gainOf (decibels);
        // The direction is judged from where the ramp stands, not from its old target: on the way
        // from 0.1 to 1, a new factor of 0.5 met at 0.4 is still a rise and takes attackTime.
        const auto current = linearGain.getCurrentValue();
        const auto seconds = factor >= current ? attackTime.getValue() : releaseTime.getValue();
        // A new length ends the ramp under way where it stands, at the current value.
        linearGain.setCurrentAndTargetValue (current);
        linearGain.setRampLength (rampLengthInSamples (seconds, sampleRate));
        linearGain.setTargetValue (factor);
    }

    // Checked after the gain change is taken up, so a change during silence sets the target, but
    // the ramp advances only once there is sound again.
    if (audioIn.isSilent())
    {
        audioOut.setSilent();
        return;
    }

    auto out = audioOut.getWriteBlock();
    dsp::applyGainRamp (linearGain, { audioIn.getReadBlock(), out });
}
} // namespace tolvin
