#pragma once

#include "dsp/blocks/rate_converter.h"

namespace tolvin::dsp
{
/** Converts host-rate blocks to a fixed rate, block by block; the number of
    samples each block yields varies. Lowering the rate, it filters the input
    first (see RateConverter). */
class InputRateConverter : public RateConverter
{
public:
    InputRateConverter();

    /** Takes the host format (the rate truncated to whole hertz, the channels
        and the largest block), sizes the histories, updates the filter and
        resets. */
    void prepare (const juce::dsp::ProcessSpec& hostSpec);

    /** Zeroes the phase, the histories and the filter's state. */
    void reset() noexcept;

    /** Converts the input block (at most blockSize samples) into the start of
        the output block, which must hold ceil(length × outputRate / inputRate)
        samples; returns how many samples it wrote. */
    std::uint32_t process (const juce::dsp::ProcessContextNonReplacing<float>& context,
                           const SincTable& table) noexcept;
};
} // namespace tolvin::dsp
