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

    if (! isRamping())
    {
        region.fill (target);
        return;
    }

    auto* first = region.getChannelPointer (0);
    std::size_t i = 0;

    for (; i < length && isRamping(); ++i)
        first[i] = getNextValue();

    std::fill (first + i, first + length, target);

    for (std::size_t c = 1; c < region.getNumChannels(); ++c)
        std::copy (first, first + length, region.getChannelPointer (c));
}
} // namespace tolvin::dsp
