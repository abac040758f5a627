#pragma once

#include "dsp/blocks/rate_converter.h"

namespace tolvin::dsp
{
/** Converts fixed-rate blocks back to the host rate and delivers exactly the
    number of samples each host block asks for, through a first-in-first-out
    store of converted samples. Its alignment delay (fractionalDelay and
    extraDelay, see RateConverter::computeLatency) makes the path through a
    pair of converters a whole number of host samples long. Lowering the rate,
    it filters its input first (see RateConverter). */
class OutputRateConverter : public RateConverter
{
public:
    /** Allocates the work block and a cleared store for the default rates. */
    OutputRateConverter();

    /** Sizes the work block and a new, cleared store for the current rates,
        channels and block size: (blockSize + 1) × ceil(outputRate / inputRate)
        + 1 samples per channel. */
    void allocateBuffers();

    /** Zeroes the phase, the histories, the filter's state and the store. */
    void reset() noexcept;

    /** Converts the fixed-rate input block and fills the whole output block
        from the store; returns the output block's length. When the store can
        neither serve the request nor keep what is left over, the output block
        is silence, the converted samples are dropped and the result is 0. */
    std::uint32_t process (const juce::dsp::ProcessContextNonReplacing<float>& context,
                           const SincTable& table) noexcept;

    /** Samples waiting in the store, per channel. */
    std::uint32_t getNumStored() const noexcept { return fifoCount; }

private:
    /** Converted samples of one call, before they go to the store. */
    juce::AudioBuffer<float> workBlock;
    /** A ring of converted samples waiting for a request; fifoCount of them end
        at fifoWritePosition. */
    juce::AudioBuffer<float> fifo;
    std::uint32_t fifoWritePosition = 0;
    std::uint32_t fifoCount = 0;

    bool deliver (std::uint32_t numNew, juce::dsp::AudioBlock<float>& output) noexcept;
};
} // namespace tolvin::dsp
