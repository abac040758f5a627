/*
 * Ties a rate converter's input side to the host format: prepare stores the format and updates
 * what was set up from it, then process runs the blocks through convert.
 */
#include "dsp/blocks/input_rate_converter.h"

namespace tolvin::dsp
{
InputRateConverter::InputRateConverter()
{
    setNumChannels (numChannels);
    updateAntiAliasingFilter();
}

void InputRateConverter::prepare (const juce::dsp::ProcessSpec& hostSpec)
{
    // The cast drops any fraction, so 47952.05 Hz counts as 47952.
    inputRate = static_cast<std::uint32_t> (hostSpec.sampleRate);
    blockSize = hostSpec.maximumBlockSize;
    setNumChannels (hostSpec.numChannels);
    updateAntiAliasingFilter();
    reset();
}

void InputRateConverter::reset() noexcept
{
    resetConversion();
}

std::uint32_t InputRateConverter::process (const juce::dsp::ProcessContextNonReplacing<float>& context,
                                           const SincTable& table) noexcept
{
    return convert (context.getInputBlock(), context.getOutputBlock(), table);
}
} // namespace tolvin::dsp
