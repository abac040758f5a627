#pragma once

#include "dsp/blocks/linear_ramp.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>

namespace tolvin::dsp
{
/** Multiplies every channel of the block by the ramp's next samples (the
    values LinearRamp::fill would write) and advances the ramp by the block's
    length. Only the ramping part goes sample by sample; after it a gain of 1
    leaves the block, 0 clears it, any other gain is one vector multiply. */
void applyGainRamp (LinearRamp& gain, const juce::dsp::AudioBlock<float>& block) noexcept;

/** As the in-place form, writing input × gain into the output block (the
    output's channels and length govern). */
void applyGainRamp (LinearRamp& gain, const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

/** As applyGainRamp, the gains being what curve (values, count) makes of
    the ramp's values in place: a control ramps and the curve maps it to
    linear gains, a chunk at a time. */
template <typename Curve>
void applyCurvedGainRamp (LinearRamp& control, const Curve& curve, const juce::dsp::AudioBlock<const float>& in,
                          const juce::dsp::AudioBlock<float>& out) noexcept
{
    const auto numChannels = out.getNumChannels();
    const auto length = out.getNumSamples();

    // The ramp's gains a chunk at a time, then a multiply per channel
    // that the compiler vectorises: the gains are a chain of additions,
    // the products are not. Plain loops, not calls, for blocks this short.
    constexpr std::size_t chunkLength = 128;
    std::array<float, chunkLength> gains;
    std::size_t i = 0;
    while (i < length && control.isRamping())
    {
        const auto ramped = control.fillRamp (gains.data(), std::min (chunkLength, length - i));
        curve (gains.data(), ramped);
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            const auto* source = in.getChannelPointer (c) + i;
            auto* destination = out.getChannelPointer (c) + i;
            for (std::size_t j = 0; j < ramped; ++j)
                destination[j] = source[j] * gains[j];
        }
        i += ramped;
    }

    if (i == length)
        return;

    const auto count = length - i;
    auto target = control.getTargetValue();
    curve (&target, 1);
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const auto* source = in.getChannelPointer (c) + i;
        auto* destination = out.getChannelPointer (c) + i;
        if (target == 0.0f)
            std::fill (destination, destination + count, 0.0f);
        else if (target != 1.0f)
            for (std::size_t j = 0; j < count; ++j)
                destination[j] = source[j] * target;
        else if (source != destination)
            std::copy (source, source + count, destination);
    }
}
} // namespace tolvin::dsp
