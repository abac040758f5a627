#pragma once

#include "dsp/blocks/multi_channel_delay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tolvin::dsp
{
/** A FIR filter for one or two channels, one polyphase branch of a half-band
    stage. It recognises coefficient sets that reduce to silence, a plain gain
    or a delayed gain and runs those without convolution. Processing never
    allocates; only construction and setCoefficients do. */
class FIRFilter
{
public:
    /** How the coefficients last set are run. */
    enum class Mode : std::uint32_t
    {
        full,       ///< a convolution with every coefficient
        zero,       ///< no significant coefficient: silence
        gain,       ///< one significant coefficient, the first: a gain
        delayedGain ///< one significant coefficient further on: a delay and a gain
    };

    /** A convolution with one zero coefficient (silence). */
    FIRFilter();

    FIRFilter (FIRFilter&&) noexcept = default;
    FIRFilter& operator= (FIRFilter&&) noexcept = default;
    FIRFilter (const FIRFilter&) = delete;
    FIRFilter& operator= (const FIRFilter&) = delete;

    /** Analyses `coefficients` (fill it first) and chooses the mode: a
        coefficient counts when its magnitude is at least 1e-10 (a NaN does
        not). Afterwards `coefficients` holds the single gain of the gain modes
        and is empty otherwise; the history is cleared. Allocates. */
    void setCoefficients();

    /** Makes the filter a convolution with these coefficients, padded with
        zeros to a multiple of four, over new history storage whose contents
        are undefined until clearState. Allocates. */
    void setFullCoefficients (const float* taps, std::size_t numTaps);

    /** Zeroes the convolution history; the delay lines are left alone. */
    void clearState() noexcept;

    /** Zeroes the delay lines of the delayed-gain mode and rewinds them. */
    void clearDelayLines() noexcept;

    /** Filters the input into the output, carrying the history across calls;
        the output's sample and channel counts (at most two channels) decide
        what runs. */
    void processUp (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    /** Filters one block in place, carrying the history across calls. */
    void processDown (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    Mode getMode() const noexcept { return mode; }

    /** How many coefficients were last handed to setCoefficients. */
    std::uint32_t getNumCoefficients() const noexcept { return numCoefficients; }

    /** The delay of the delayed-gain mode in samples; 0 in the other modes. */
    std::size_t getDelay() const noexcept { return delayLines[0].buffer.size(); }

    /** The coefficients to analyse; after setCoefficients, the single gain of
        the gain modes or nothing. */
    std::vector<float> coefficients;

private:
    void process (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& output) noexcept;
    void processFull (const juce::dsp::AudioBlock<const float>& input,
                      const juce::dsp::AudioBlock<float>& output) noexcept;
    void processDelayedGain (const juce::dsp::AudioBlock<const float>& input,
                             const juce::dsp::AudioBlock<float>& output) noexcept;

    static constexpr std::size_t maxChannels = 2;

    // The full mode convolves blocks of up to this many samples at a time.
    static constexpr std::size_t convolutionChunk = 128;

    // The taps padded with zeros to P, a multiple of four, each stored four
    // times in a row so that one load fills a vector with it.
    juce::HeapBlock<char> coefficientMemory;
    juce::dsp::AudioBlock<float> coefficientBlock;
    std::size_t paddedLength = 0;

    // Per channel, the last P input samples (oldest first), then room for
    // one chunk of new input: the convolution reads every output's P samples
    // contiguously and computes four neighbouring outputs at once.
    juce::HeapBlock<char> historyMemory;
    juce::dsp::AudioBlock<float> historyBlock;

    std::array<MultiChannelDelay::ChannelState, maxChannels> delayLines;
    std::uint32_t numCoefficients = 0;
    Mode mode = Mode::full;
};
} // namespace tolvin::dsp
