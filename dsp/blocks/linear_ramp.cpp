#include "dsp/blocks/linear_ramp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvin::dsp
{
namespace
{
    bool approximatelyEqual (float a, float b) noexcept
    {
        if (a == b)
            return true;

        // Not finite when either is infinite or not a number: then only
        // equality counts (an infinite magnitude would excuse anything).
        const auto difference = std::abs (a - b);
        return std::isfinite (difference)
               && (difference <= std::numeric_limits<float>::min()
                   || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b)));
    }
} // namespace

void LinearRamp::setRampLength (int numSamples) noexcept
{
    rampLength = numSamples;
    setCurrentAndTargetValue (target);
}

void LinearRamp::setCurrentAndTargetValue (float value) noexcept
{
    current = target = value;
    remaining = 0;
}

void LinearRamp::setTargetValue (float value) noexcept
{
    if (approximatelyEqual (value, target))
        return;

    if (rampLength <= 0)
    {
        setCurrentAndTargetValue (value);
        return;
    }

    target = value;
    remaining = rampLength;
    step = (target - current) / static_cast<float> (remaining);
}

void LinearRamp::fill (juce::dsp::AudioBlock<float> region) noexcept
{
    const auto length = region.getNumSamples();
    if (length == 0 || region.getNumChannels() == 0)
        return;

    auto* first = region.getChannelPointer (0);
    const auto ramped = fillRamp (first, length);
    std::fill (first + ramped, first + length, target);

    for (std::size_t c = 1; c < region.getNumChannels(); ++c)
        std::copy (first, first + length, region.getChannelPointer (c));
}

std::size_t LinearRamp::fillRamp (float* samples, std::size_t maximum) noexcept
{
    const auto count = std::min (maximum, static_cast<std::size_t> (std::max (remaining, 0)));
    if (count == 0)
        return 0;

    // The sum runs in a local, which the samples written cannot alias, and
    // adds the step as getNextValue does; the ramp's last sample is the
    // target itself.
    const auto reachesTarget = count == static_cast<std::size_t> (remaining);
    const auto steps = reachesTarget ? count - 1 : count;
    auto value = current;
    for (std::size_t i = 0; i < steps; ++i)
    {
        value += step;
        samples[i] = value;
    }
    if (reachesTarget)
    {
        value = target;
        samples[count - 1] = value;
    }

    current = value;
    remaining -= static_cast<int> (count);
    return count;
}
} // namespace tolvin::dsp
