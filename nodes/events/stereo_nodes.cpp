/*
 * Converts between left/right and mid/side, and widens stereo by scaling its side. Encoder and
 * decoder share one scaled sum and difference and keep no state between blocks. The widener turns
 * its width into a factor that is smoothed over time: initialise settles it at once, while
 * processing takes the width at the block's end and ramps towards it.
 */
#include "nodes/events/stereo_nodes.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    constexpr float rampSeconds = 0.005f;

    /** f = 2w below w = 0.5, 2 (w − 0.5) + 1 from there on. */
    float widthFactor (float width) noexcept
    {
        // The branches meet at 0.5, where the upper one gives exactly 1; a width of 0.25 gives 0.5
        // and 0.75 gives 1.5.
        return width < 0.5f ? 2.0f * width : 2.0f * (width - 0.5f) + 1.0f;
    }

    /** The sum and the difference of a and b over n samples, each scaled by 1/√2. */
    void sumAndDifference (float* sum, float* difference, const float* a, const float* b, int n) noexcept
    {
        // The sum is written before the difference reads a and b, so sum must not overlap either
        // input. Applying the function twice restores the signal: 1 and 1 become about 1.414 and
        // 0, then 1 and 1 again.
        juce::FloatVectorOperations::add (sum, a, b, n);
        juce::FloatVectorOperations::subtract (difference, a, b, n);
        juce::FloatVectorOperations::multiply (sum, midSideScale, n);
        juce::FloatVectorOperations::multiply (difference, midSideScale, n);
    }
} // namespace

MidSideEncoder::MidSideEncoder (const DataTree&)
{
    addPorts (audioIn, midOut, sideOut);
}

void MidSideEncoder::process (const BlockContext&)
{
    if (audioIn.getNumChannels() < 2)
    {
        midOut.copyFrom (audioIn);
        juce::FloatVectorOperations::clear (sideOut.getWritePointer (0), static_cast<int> (sideOut.getNumSamples()));
        return;
    }

    const auto n = static_cast<int> (std::min (audioIn.getNumSamples(), midOut.getNumSamples()));
    sumAndDifference (midOut.getWritePointer (0), sideOut.getWritePointer (0), audioIn.getReadPointer (0),
                      audioIn.getReadPointer (1), n);
}

MidSideDecoder::MidSideDecoder (const DataTree&)
{
    addPorts (midIn, sideIn, audioOut);
}

void MidSideDecoder::process (const BlockContext&)
{
    const auto n =
        static_cast<int> (std::min ({ midIn.getNumSamples(), sideIn.getNumSamples(), audioOut.getNumSamples() }));
    sumAndDifference (audioOut.getWritePointer (0), audioOut.getWritePointer (1), midIn.getReadPointer (0),
                      sideIn.getReadPointer (0), n);
}

StereoWidenerBase::StereoWidenerBase (const DataTree& tree) : width (ids::width, 0.0, 1.0, tree, 0.5)
{
    addPorts (audioIn, width, audioOut);
    factor.rampTime = rampSeconds;
    // Matches the initial cachedWidth of 0.5, whose factor is 1: a first width of 0.5 makes
    // takeWidth return early and still finds the right target.
    factor.values[0].setCurrentAndTargetValue (1.0f);
}

void StereoWidenerBase::prepare (double sampleRate, int)
{
    factor.sampleRate = static_cast<float> (sampleRate);
    factor.reset();
}

void StereoWidenerBase::takeWidth (float newWidth) noexcept
{
    if (newWidth == cachedWidth)
        return;
    cachedWidth = newWidth;
    factor.values[0].setTargetValue (widthFactor (newWidth));
}

void StereoWidenerBase::initialise()
{
    takeWidth (width.getValueAtBlockStart());
    auto& value = factor.values[0];
    // Runs even when takeWidth found the width unchanged, so a ramp still under way ends here as
    // well.
    value.setCurrentAndTargetValue (value.getTargetValue());
}

void StereoWidenerBase::writeBypassedOutput() noexcept
{
    audioOut.copyFrom (audioIn);
}

void StereoWidenerBase::processBlock (const BlockContext&)
{
    // Taken before the mono branch, so a width that changes during mono input is not lost; the
    // ramp itself advances only over stereo blocks.
    takeWidth (width.getValueAtBlockEnd());

    if (audioIn.getNumChannels() < 2)
    {
        audioOut.copyFrom (audioIn);
        return;
    }

    const auto* inLeft = audioIn.getReadPointer (0);
    const auto* inRight = audioIn.getReadPointer (1);
    auto* left = audioOut.getWritePointer (0);
    auto* right = audioOut.getWritePointer (1);
    auto& value = factor.values[0];
    const auto length = audioOut.getNumSamples();

    const auto widen = [&] (std::size_t s, float f)
    {
        // Halving here lets factor 1 give back the input. Left 1 and right 0 make mid and side
        // 0.5: factor 0 puts 0.5 on both sides, factor 2 gives 1.5 and -0.5.
        const auto mid = (inLeft[s] + inRight[s]) * 0.5f;
        const auto side = (inLeft[s] - inRight[s]) * 0.5f;
        left[s] = mid + f * side;
        right[s] = mid - f * side;
    };

    // While settled one multiply by the target a sample, not the ramp's step.
    std::size_t s = 0;
    // Both loops share s: when the ramp ends inside the block, the second goes on from that sample
    // with the target.
    for (; s < length && value.isRamping(); ++s)
        widen (s, value.getNextValue());
    for (const auto f = value.getTargetValue(); s < length; ++s)
        widen (s, f);
}
} // namespace tolvin
