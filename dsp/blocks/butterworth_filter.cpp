/*
 * Designs a filter in double precision, narrows it to float and runs it as a chain of second-order
 * sections. updateCoefficients turns mode, frequency and sample rate into `design` and then into
 * `sections`, through which the audio passes in order. Changed settings have no effect until it is
 * called; prepare calls it after taking the sample rate.
 */
#include "dsp/blocks/butterworth_filter.h"

#include <cmath>

namespace tolvin::dsp
{
template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::Section::reset() noexcept
{
    s1.fill (0.0f);
    s2.fill (0.0f);
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::Section::process (
    const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    process (context.getInputBlock(), context.getOutputBlock());
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::Section::process (
    const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    process (context.getInputBlock(), context.getOutputBlock());
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::Section::process (const juce::dsp::AudioBlock<const float>& input,
                                                       juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = output.getNumChannels();
    const auto numSamples = output.getNumSamples();
    jassert (numChannels <= MaxChannels && input.getNumChannels() >= numChannels);

    // Channels beyond MaxChannels have no state to use, so the loop stops there even where jassert
    // is compiled out.
    for (std::size_t c = 0; c < numChannels && c < MaxChannels; ++c)
    {
        const auto* in = input.getChannelPointer (c);
        auto* out = output.getChannelPointer (c);
        auto z1 = s1[c];
        auto z2 = s2[c];

        // z1 must take the previous z2 before z2 is replaced, and x is read before out[i] is
        // written because both may be one buffer. With b0, b1, b2 = 0.25, 0.5, 0.25 and a1 = a2 =
        // 0, an input of 1, 0, 0 gives 0.25, 0.5, 0.25.
        for (std::size_t i = 0; i < numSamples; ++i)
        {
            const auto x = in[i];
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            out[i] = y;
        }

        // A non-finite state would latch: the next finite block starts from rest instead.
        const bool finite = std::isfinite (z1) && std::isfinite (z2);
        s1[c] = finite ? z1 : 0.0f;
        s2[c] = finite ? z2 : 0.0f;
    }
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::prepare (const juce::dsp::ProcessSpec& spec)
{
    reset();
    sampleRate = static_cast<float> (spec.sampleRate);
    updateCoefficients();
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::updateCoefficients()
{
    if (mode == lowPass)
        designButterworthLowPass (design, frequency, sampleRate);
    else if (mode == highPass)
        designButterworthHighPass (design, frequency, sampleRate);

    sections.resize (design.size());
    for (std::size_t k = 0; k < design.size(); ++k)
    {
        const auto& d = design[k];
        auto& s = sections[k];
        // The recursion has no divisor, so it relies on den2 being 1.
        s.b0 = static_cast<float> (d.num2);
        s.b1 = static_cast<float> (d.num1);
        s.b2 = static_cast<float> (d.num0);
        s.a1 = static_cast<float> (d.den1);
        s.a2 = static_cast<float> (d.den0);
    }
    reset();
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::reset() noexcept
{
    for (auto& s : sections)
        s.reset();
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    for (auto& s : sections)
        s.process (context);
}

template <std::size_t MaxChannels>
void ButterworthFilter<MaxChannels>::process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    auto& output = context.getOutputBlock();
    // Without sections the input must still reach the output; the replacing overload's buffer
    // already holds it.
    if (sections.empty())
    {
        output.copyFrom (context.getInputBlock());
        return;
    }

    sections.front().process (context);

    const juce::dsp::ProcessContextReplacing<float> inPlace (output);
    for (std::size_t k = 1; k < sections.size(); ++k)
        sections[k].process (inPlace);
}

// The member bodies are in this file, so another channel count needs its own instantiation here.
template class ButterworthFilter<1>;
template class ButterworthFilter<2>;
} // namespace tolvin::dsp
