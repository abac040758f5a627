#pragma once

#include "dsp/blocks/butterworth_filter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvin::dsp
{
/** The Hann-windowed sinc kernel of a converter pair, tabulated over the
    distance from its centre in input samples (0 … numTaps); its zero crossings
    fall on whole input samples. Built once by the pair's owner and read by
    both converters. */
struct SincTable
{
    std::vector<float> values;
    float tableScale = 0.0f;
    float tableOffset = 0.0f;
};

/** What a converter pair needs to line its output up on whole host samples. */
struct RateConverterLatency
{
    /** The pair's latency, host samples. */
    std::uint32_t latency = 0;
    /** The alignment delay the output converter adds, fixed-rate samples. */
    float fractionalDelay = 0.0f;
};

/** What the input and output rate converters share: a history of the newest
    input samples per channel, a windowed-sinc interpolator that reads it, and
    a Butterworth low-pass in front whenever the converter lowers the rate.

    The owner sets the fields and calls the set-up steps from its prepare; the
    conversion itself runs on the audio thread and never allocates. */
class RateConverter
{
public:
    /** Newest input samples per channel, written backwards: the newest is at
        historyPosition. Each holds extraDelay + 2 × numTaps samples. */
    std::vector<std::vector<float>> histories;
    std::uint32_t historyPosition = 0;
    /** Present when outputRate < inputRate: an order-8 low-pass at 0.45 of the
        output rate, so that nothing above the new half rate folds back. */
    std::unique_ptr<ButterworthFilter<2>> antiAliasFilter;
    /** The filtered input: numChannels × blockSize, empty without a filter. */
    juce::AudioBuffer<float> filterBlock;
    /** Phase accumulator: one input sample is outputRate, one output sample inputRate. */
    std::uint32_t phase = 0;
    /** Rates in whole hertz. */
    std::uint32_t inputRate = 48000;
    std::uint32_t outputRate = 48000;
    /** Alignment delay in input samples, fraction and whole part. */
    float fractionalDelay = 0.0f;
    std::uint32_t extraDelay = 0;
    /** Half the kernel length, in input samples. */
    std::uint32_t numTaps = 16;
    /** 1 or 2. */
    std::uint32_t numChannels = 2;
    /** Largest number of input samples per call. */
    std::uint32_t blockSize = 128;

    /** Sets the channel count and gives every channel its history. */
    void setNumChannels (std::uint32_t channels);

    /** Sizes every history to extraDelay + 2 × numTaps samples, zeroed when the
        size changes. */
    void resizeHistory();

    /** Makes, re-designs or drops the anti-alias filter for the current rates,
        channels and block size. */
    void updateAntiAliasingFilter();

    /** Drops the filter and its block. */
    void releaseFilter();

    /** Fills the table with the kernel for numTaps taps on each side. */
    static void buildSincTable (SincTable& table, double numTaps);

    /** The latency of a pair converting from hostRate to fixedRate and back,
        with numTaps taps and extraFixedSamples of added delay; the result is
        ceil(numTaps × (1 + hostRate / fixedRate)) when nothing is added. */
    static RateConverterLatency computeLatency (double hostRate, double fixedRate, std::uint32_t numTaps,
                                                std::uint32_t extraFixedSamples);

protected:
    /** Zeroes the phase, the histories and the filter's state. */
    void resetConversion() noexcept;

    /** Converts the input (at most blockSize samples, numChannels channels),
        writing the output samples from the start of destination; returns how
        many it wrote. */
    std::uint32_t convert (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& destination,
                           const SincTable& table) noexcept;

private:
    void pushSample (const juce::dsp::AudioBlock<const float>& source, std::size_t index) noexcept;
    void writeOutputSample (juce::dsp::AudioBlock<float>& destination, std::size_t index,
                            const SincTable& table) const noexcept;
};
} // namespace tolvin::dsp
