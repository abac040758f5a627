/*
 * Removes DC with a first-order recursive filter that keeps one float of state per channel.
 * prepare turns frequency and sampleRate into coefficients and must run again after either
 * changes; it also resets the state. Both process forms share the filter template, which carries
 * the state from block to block.
 */
#include "dsp/blocks/first_order_high_pass.h"

#include <cmath>

namespace tolvin::dsp
{
void FirstOrderHighPass::prepare() noexcept
{
    // At 20 Hz and 44100 Hz, w is about 0.00285, a about 0.99715 and b0 about 0.99858. Since b0 +
    // b1 = 0, a constant input decays by the factor a per sample.
    const auto w = frequency * 6.2831855f / sampleRate;
    const auto a = (1.0f - std::sin (w)) / std::cos (w);
    b0 = (a + 1.0f) * 0.5f;
    b1 = -b0;
    c = -a;
    state = {};
}

namespace
{
    template <typename InputBlock>
    void filter (FirstOrderHighPass& hp, const InputBlock& in, const juce::dsp::AudioBlock<float>& out) noexcept
    {
        jassert (out.getNumChannels() <= hp.state.size());
        for (std::size_t ch = 0; ch < out.getNumChannels(); ++ch)
        {
            const auto* x = in.getChannelPointer (ch);
            auto* y = out.getChannelPointer (ch);
            auto s = hp.state[ch];
            for (std::size_t i = 0; i < out.getNumSamples(); ++i)
            {
                // Read before y[i] is written, since both may be the same memory.
                const auto input = x[i];
                const auto output = hp.b0 * input + s;
                s = hp.b1 * input - hp.c * output;
                y[i] = output;
            }
            hp.state[ch] = std::isfinite (s) ? s : 0.0f;
        }
    }
} // namespace

void FirstOrderHighPass::process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    filter (*this, context.getInputBlock(), context.getOutputBlock());
}

void FirstOrderHighPass::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    filter (*this, context.getInputBlock(), context.getOutputBlock());
}
} // namespace tolvin::dsp
