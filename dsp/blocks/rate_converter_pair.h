#pragma once

#include "dsp/blocks/input_rate_converter.h"
#include "dsp/blocks/output_rate_converter.h"

namespace tolvin::dsp
{
/** The two converters that carry audio from the host rate to a fixed rate and
    back, with their shared kernel table and the fixed-rate block between them.
    The owner calls configure from its prepare, then per host block runs
    `input` into `fixedBlock`, processes that, and runs `output` back; with
    equal rates it copies instead (isConverting() is false). */
struct RateConverterPair
{
    InputRateConverter input;
    OutputRateConverter output;
    SincTable table;
    /** numChannels × ceil(fixedRate / hostRate × hostMaxBlock); empty at equal rates. */
    juce::AudioBuffer<float> fixedBlock;
    juce::dsp::ProcessSpec hostSpec { 48000.0, 128, 2 };
    double fixedRate = 48000.0;
    std::uint32_t numTaps = 16;
    /** Host samples from the pair's input to its output; 0 at equal rates. */
    std::uint32_t latency = 0;

    /** Configures for 48 kHz, 128-sample blocks and 16 taps. */
    RateConverterPair();

    /** Sets both converters up for the host format, fixed rate and tap count,
        rebuilding the table when the tap count changes. Allocates. */
    void configure (const juce::dsp::ProcessSpec& host, double newFixedRate, std::uint32_t newNumTaps);

    bool isConverting() const noexcept { return fixedBlock.getNumSamples() > 0; }

    /** Clears both converters' state. */
    void reset() noexcept;
};
} // namespace tolvin::dsp
