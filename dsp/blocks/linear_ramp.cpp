#include "dsp/blocks/linear_ramp.h"

#include <algorithm>

namespace tolvin::dsp
{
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
    if (value == target)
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
