#include "dsp/blocks/gain_ramp.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tolvin::dsp
{
void applyGainRamp (LinearRamp& gain, const juce::dsp::AudioBlock<float>& block) noexcept
{
    auto output = block;
    applyGainRamp (gain, juce::dsp::ProcessContextNonReplacing<float> (block, output));
}

void applyGainRamp (LinearRamp& gain, const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    const auto& in = context.getInputBlock();
    auto& out = context.getOutputBlock();
    const auto numChannels = out.getNumChannels();
    const auto length = out.getNumSamples();

    std::size_t i = 0;
    for (; i < length && gain.isRamping(); ++i)
    {
        const auto g = gain.getNextValue();
        for (std::size_t c = 0; c < numChannels; ++c)
            out.getChannelPointer (c)[i] = in.getChannelPointer (c)[i] * g;
    }

    if (i == length || numChannels == 0)
        return;

    const auto rest = length - i;
    const auto target = gain.getTargetValue();
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const auto* source = in.getChannelPointer (c) + i;
        auto* destination = out.getChannelPointer (c) + i;
        const auto count = static_cast<int> (rest);
        if (target == 0.0f)
            juce::FloatVectorOperations::clear (destination, count);
        else if (target != 1.0f)
            juce::FloatVectorOperations::multiply (destination, source, target, count);
        else if (source != destination)
            juce::FloatVectorOperations::copy (destination, source, count);
    }
}
} // namespace tolvin::dsp
