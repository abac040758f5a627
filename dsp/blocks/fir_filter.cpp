#include "dsp/blocks/fir_filter.h"

#include <cmath>

namespace tolvin::dsp
{
namespace
{
    // Below this magnitude a coefficient is taken as zero: the taps that a
    // half-band design leaves at even distance from the centre come out near
    // 1e-17, far under it.
    constexpr float significantMagnitude = 1e-10f;

    bool isSignificant (float coefficient) noexcept
    {
        return std::abs (coefficient) >= significantMagnitude;
    }

    // Groups of four taps, each group summed pairwise before it joins the
    // total, so that the four products map onto one vector multiply.
    float dotProduct (const float* taps, const float* history, std::size_t length) noexcept
    {
        float total = 0.0f;
        for (std::size_t j = 0; j < length; j += 4)
        {
            const auto p0 = taps[j] * history[j];
            const auto p1 = taps[j + 1] * history[j + 1];
            const auto p2 = taps[j + 2] * history[j + 2];
            const auto p3 = taps[j + 3] * history[j + 3];
            total += (p0 + p2) + (p1 + p3);
        }
        return total;
    }

    // A gain of exactly one copies, and in place it leaves the block as it is.
    void copyUnlessSame (const juce::dsp::AudioBlock<const float>& input,
                         const juce::dsp::AudioBlock<float>& output) noexcept
    {
        if (output.getNumChannels() != 0 && input.getChannelPointer (0) == output.getChannelPointer (0))
            return;
        output.copyFrom (input);
    }
} // namespace

FIRFilter::FIRFilter()
{
    const float silence = 0.0f;
    setFullCoefficients (&silence, 1);
    clearState();
}

void FIRFilter::setCoefficients()
{
    numCoefficients = static_cast<std::uint32_t> (coefficients.size());

    std::size_t firstIndex = 0;
    std::size_t numSignificant = 0;
    for (std::size_t i = 0; i < coefficients.size() && numSignificant < 2; ++i)
    {
        if (isSignificant (coefficients[i]))
        {
            if (numSignificant == 0)
                firstIndex = i;
            ++numSignificant;
        }
    }

    std::size_t delay = 0;
    if (numSignificant >= 2)
    {
        mode = Mode::full;
        setFullCoefficients (coefficients.data(), coefficients.size());
        coefficients.clear();
    }
    else if (numSignificant == 0)
    {
        mode = Mode::zero;
        coefficients.clear();
    }
    else
    {
        mode = firstIndex == 0 ? Mode::gain : Mode::delayedGain;
        coefficients.assign (1, coefficients[firstIndex]);
        delay = firstIndex;
    }

    for (auto& line : delayLines)
        if (line.buffer.size() != delay)
            line.resize (delay);

    clearState();
    clearDelayLines();
}

void FIRFilter::setFullCoefficients (const float* taps, std::size_t numTaps)
{
    const auto paddedLength = (numTaps + 3) / 4 * 4;

    coefficientBlock = { coefficientMemory, 1, paddedLength };
    coefficientBlock.clear();
    std::copy (taps, taps + numTaps, coefficientBlock.getChannelPointer (0));

    stateBlock = { stateMemory, maxChannels, 2 * paddedLength };
}

void FIRFilter::clearState() noexcept
{
    position = 0;
    stateBlock.clear();
}

void FIRFilter::clearDelayLines() noexcept
{
    for (auto& line : delayLines)
        line.clear();
}

void FIRFilter::processUp (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    process (context.getInputBlock(), context.getOutputBlock());
}

void FIRFilter::processDown (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    process (context.getInputBlock(), context.getOutputBlock());
}

void FIRFilter::process (const juce::dsp::AudioBlock<const float>& input,
                         const juce::dsp::AudioBlock<float>& output) noexcept
{
    switch (mode)
    {
        case Mode::full: processFull (input, output); break;
        case Mode::zero: output.clear(); break;
        case Mode::gain:
            if (coefficients[0] == 1.0f)
                copyUnlessSame (input, output);
            else
                output.replaceWithProductOf (input, coefficients[0]);
            break;
        case Mode::delayedGain: processDelayedGain (input, output); break;
    }
}

void FIRFilter::processFull (const juce::dsp::AudioBlock<const float>& input,
                             const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = output.getNumChannels();
    if (numChannels == 0 || numChannels > maxChannels)
        return;

    const auto length = coefficientBlock.getNumSamples();
    const auto* taps = coefficientBlock.getChannelPointer (0);
    const auto numSamples = output.getNumSamples();

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const auto* in = input.getChannelPointer (c);
        auto* out = output.getChannelPointer (c);
        auto* history = stateBlock.getChannelPointer (c);
        auto p = position;

        for (std::size_t i = 0; i < numSamples; ++i)
        {
            history[p] = history[p + length] = in[i];
            out[i] = dotProduct (taps, history + p, length);
            p = (p == 0 ? static_cast<std::uint32_t> (length) : p) - 1;
        }

        if (c + 1 == numChannels)
            position = p;
    }
}

void FIRFilter::processDelayedGain (const juce::dsp::AudioBlock<const float>& input,
                                    const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = std::min (output.getNumChannels(), maxChannels);
    jassert (output.getNumChannels() <= maxChannels);

    for (std::size_t c = 0; c < numChannels; ++c)
        MultiChannelDelay::processChannel (delayLines[c], input.getChannelPointer (c), output.getChannelPointer (c),
                                           output.getNumSamples(), getDelay());

    if (coefficients[0] != 1.0f)
        output.multiplyBy (coefficients[0]);
}
} // namespace tolvin::dsp
