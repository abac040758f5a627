/*
 * Renders a ramp a block at a time: the samples left and the step are worked out once, each
 * channel is filled from those same numbers, and only then does the value move on.
 */
#include "nodes/events/smoothed_value_fill.h"

#include <algorithm>

namespace tolvin::dsp
{
namespace
{
    // juce::SmoothedValue keeps its remaining ramp length to itself; this
    // reaches the protected member through a derived class, without a cast.
    struct CountdownAccess : juce::SmoothedValue<float>
    {
        static int get (const juce::SmoothedValue<float>& value) noexcept
        {
            return value.*(&CountdownAccess::countdown);
        }
    };
} // namespace

void fillFromSmoothedValue (juce::SmoothedValue<float>& value, juce::dsp::AudioBlock<float> region) noexcept
{
    const auto length = region.getNumSamples();
    if (length == 0)
        return;

    const auto target = value.getTargetValue();
    const auto countdown = static_cast<std::size_t> (std::max (CountdownAccess::get (value), 0));

    if (countdown == 0)
    {
        region.fill (target);
        return;
    }

    const auto current = value.getCurrentValue();
    // With current 0, target 1, 4 samples left and a region of 6, the step is 0.25 and a channel
    // gets 0.25, 0.5, 0.75, 1, 1, 1.
    const auto step = (target - current) / static_cast<float> (countdown);
    const auto rampLength = std::min (length, countdown);

    for (std::size_t c = 0; c < region.getNumChannels(); ++c)
    {
        auto* samples = region.getChannelPointer (c);

        for (std::size_t i = 0; i + 1 < rampLength; ++i)
            samples[i] = current + static_cast<float> (i + 1) * step;

        samples[rampLength - 1] = rampLength == countdown ? target : current + static_cast<float> (rampLength) * step;
        std::fill (samples + rampLength, samples + length, target);
    }

    // Skipped once, after the loop, so the channels get identical ramps; a region that ends first
    // leaves the rest for the next call.
    value.skip (static_cast<int> (rampLength));
}
} // namespace tolvin::dsp
