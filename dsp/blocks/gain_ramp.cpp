/*
 * Applies a ramp's values directly as linear gains, by giving applyCurvedGainRamp a curve that
 * leaves them unchanged; the in-place form passes one block as both input and output.
 */
#include "dsp/blocks/gain_ramp.h"

namespace tolvin::dsp
{
namespace
{
    constexpr auto linear = [] (float*, std::size_t) noexcept {};
} // namespace

void applyGainRamp (LinearRamp& gain, const juce::dsp::AudioBlock<float>& block) noexcept
{
    applyCurvedGainRamp (gain, linear, block, block);
}

void applyGainRamp (LinearRamp& gain, const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    applyCurvedGainRamp (gain, linear, context.getInputBlock(), context.getOutputBlock());
}
} // namespace tolvin::dsp
