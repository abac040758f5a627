/*
 * Runs an FIR filter the cheapest way its coefficients allow. setCoefficients sorts them into a
 * mode, and process branches on that mode for each block: convolution, silence, a gain, or a delay
 * with a gain. The convolution reads the repeated taps in coefficientBlock against the input kept
 * in historyBlock; setFullCoefficients lays out both for the same paddedLength, so they must be
 * rebuilt together. History and delay lines carry over from block to block until setCoefficients
 * clears them.
 */
#include "dsp/blocks/fir_filter.h"

#include <cmath>
#include <cstring>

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

    using Float4 = float __attribute__ ((vector_size (4 * sizeof (float))));

    // Goes through memcpy because the source may be any float address: convolve steps back one
    // sample at a time, while dereferencing a Float4 pointer would need an aligned one.
    Float4 load (const float* source) noexcept
    {
        Float4 v;
        std::memcpy (&v, source, sizeof v);
        return v;
    }

    // y[i] = sum over j < length of h[j] x[i - j], x[-1] … x[-length + 1]
    // being the history before the block. The taps go in groups of four, each
    // group's products summed pairwise before the group joins the total, the
    // same for every output; four neighbouring outputs run side by side in
    // the lanes of one vector. `taps` holds every tap four times.
    void convolve (const float* taps, std::size_t length, const float* x, float* y, std::size_t numSamples) noexcept
    {
        std::size_t i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            Float4 total {};
            for (std::size_t j = 0; j < length; j += 4)
            {
                // Lane n belongs to output i + n. With i = 8 and j = 4, newest is x + 4, so p0
                // multiplies h[4] by x[4] to x[7] for y[8] to y[11], and p3 multiplies h[7] by
                // x[1] to x[4].
                const auto* newest = x + i - j;
                const auto p0 = load (taps + 4 * j) * load (newest);
                const auto p1 = load (taps + 4 * j + 4) * load (newest - 1);
                const auto p2 = load (taps + 4 * j + 8) * load (newest - 2);
                const auto p3 = load (taps + 4 * j + 12) * load (newest - 3);
                total += (p0 + p2) + (p1 + p3);
            }
            std::memcpy (y + i, &total, sizeof total);
        }

        // The last one to three outputs go singly. The products are grouped as in the vector loop
        // because float addition is not associative: another grouping would make rounding depend
        // on where a sample falls in the block.
        for (; i < numSamples; ++i)
        {
            float total = 0.0f;
            for (std::size_t j = 0; j < length; j += 4)
            {
                const auto* newest = x + i - j;
                const auto p0 = taps[4 * j] * newest[0];
                const auto p1 = taps[4 * j + 4] * newest[-1];
                const auto p2 = taps[4 * j + 8] * newest[-2];
                const auto p3 = taps[4 * j + 12] * newest[-3];
                total += (p0 + p2) + (p1 + p3);
            }
            y[i] = total;
        }
    }

    // A gain of exactly one copies, and in place it leaves the block as it is.
    void copyUnlessSame (const juce::dsp::AudioBlock<const float>& input,
                         const juce::dsp::AudioBlock<float>& output) noexcept
    {
        // Only the first channel's pointers are compared; the other channels are taken to share
        // memory whenever the first does.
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
    // Two significant taps already settle on full mode, so the scan stops there.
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
        // Here exactly one tap counts. For { 0, 0, 0.5, 0 } firstIndex is 2, so the mode is
        // delayedGain, coefficients shrinks to { 0.5 } and the delay is 2 samples.
        mode = firstIndex == 0 ? Mode::gain : Mode::delayedGain;
        coefficients.assign (1, coefficients[firstIndex]);
        delay = firstIndex;
    }

    // getDelay reads the size of the first line, so the lines are sized in every mode, to 0
    // outside delayedGain.
    for (auto& line : delayLines)
        if (line.buffer.size() != delay)
            line.resize (delay);

    // Needed after setFullCoefficients, which leaves the new history storage undefined.
    clearState();
    clearDelayLines();
}

void FIRFilter::setFullCoefficients (const float* taps, std::size_t numTaps)
{
    // Rounds up to whole groups of four: 5 taps give 8, hence 32 floats, with tap 4 at indices 16
    // to 19. The clear below supplies the zeros of the three padding taps.
    paddedLength = (numTaps + 3) / 4 * 4;

    coefficientBlock = { coefficientMemory, 1, 4 * paddedLength };
    coefficientBlock.clear();
    auto* broadcast = coefficientBlock.getChannelPointer (0);
    for (std::size_t j = 0; j < numTaps; ++j)
        std::fill_n (broadcast + 4 * j, 4, taps[j]);

    historyBlock = { historyMemory, maxChannels, paddedLength + convolutionChunk };
}

void FIRFilter::clearState() noexcept
{
    historyBlock.clear();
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

    const auto* taps = coefficientBlock.getChannelPointer (0);
    const auto numSamples = output.getNumSamples();

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        const auto* in = input.getChannelPointer (c);
        auto* out = output.getChannelPointer (c);
        auto* history = historyBlock.getChannelPointer (c);
        auto* fresh = history + paddedLength;

        // The input is copied before any output is written, so in place works.
        for (std::size_t start = 0; start < numSamples; start += convolutionChunk)
        {
            const auto length = std::min (convolutionChunk, numSamples - start);
            std::copy (in + start, in + start + length, fresh);
            convolve (taps, paddedLength, fresh, out + start, length);
            // Slides the window so that the newest paddedLength samples lead the next chunk. With
            // paddedLength 8 and length 3, indices 3 to 10 move to 0 to 7: five old samples, then
            // three new. The ranges may overlap, which std::copy allows here because the
            // destination starts before the source.
            std::copy (history + length, fresh + length, history);
        }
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

    // The gain goes on the delayed output, so the lines are fed unscaled input.
    if (coefficients[0] != 1.0f)
        output.multiplyBy (coefficients[0]);
}
} // namespace tolvin::dsp
