#include "dsp/blocks/gain_ramp.h"

#include <algorithm>
#include <array>

namespace tolvin::dsp
{
namespace
{
    template <typename InputBlock>
    void multiplyByRamp (LinearRamp& gain, const InputBlock& in, const juce::dsp::AudioBlock<float>& out) noexcept
    {
        const auto numChannels = out.getNumChannels();
        const auto length = out.getNumSamples();

        // The ramp's gains a chunk at a time, then a multiply per channel
        // that the compiler vectorises: the gains are a chain of additions,
        // the products are not. Plain loops, not calls, for blocks this short.
        constexpr std::size_t chunkLength = 128;
        std::array<float, chunkLength> gains;
        std::size_t i = 0;
        while (i < length && gain.isRamping())
        {
            const auto ramped = gain.fillRamp (gains.data(), std::min (chunkLength, length - i));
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
        const auto target = gain.getTargetValue();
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
} // namespace

void applyGainRamp (LinearRamp& gain, const juce::dsp::AudioBlock<float>& block) noexcept
{
    multiplyByRamp (gain, block, block);
}

void applyGainRamp (LinearRamp& gain, const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    multiplyByRamp (gain, context.getInputBlock(), context.getOutputBlock());
}
} // namespace tolvin::dsp
