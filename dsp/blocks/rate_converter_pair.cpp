/*
 * Sets up two converters so that the way from host rate to fixed rate and back takes a whole
 * number of host samples. configure sizes the block between them, sets the input side, then gives
 * the output side the alignment delay worked out from both rates. Equal rates end the set-up early
 * with an empty block, which is what isConverting tests.
 */
#include "dsp/blocks/rate_converter_pair.h"

#include "dsp/blocks/resampled_length.h"

namespace tolvin::dsp
{
RateConverterPair::RateConverterPair()
{
    // configure rebuilds the table on a changed tap count, and here the count stays the same, so
    // the first build happens here.
    RateConverter::buildSincTable (table, numTaps);
    configure (hostSpec, fixedRate, numTaps);
}

void RateConverterPair::configure (const juce::dsp::ProcessSpec& host, double newFixedRate, std::uint32_t newNumTaps)
{
    if (newNumTaps != numTaps)
        RateConverter::buildSincTable (table, newNumTaps);

    hostSpec = host;
    fixedRate = newFixedRate;
    numTaps = newNumTaps;

    if (fixedRate == hostSpec.sampleRate)
    {
        fixedBlock.setSize (0, 0);
        latency = 0;
        return;
    }

    const auto fixedLength = getResampledLength (hostSpec.maximumBlockSize, fixedRate / hostSpec.sampleRate);
    fixedBlock.setSize (static_cast<int> (hostSpec.numChannels), static_cast<int> (fixedLength));
    fixedBlock.clear();

    input.prepare (hostSpec);
    input.numTaps = numTaps;
    input.fractionalDelay = 0.0f;
    input.extraDelay = 0;
    input.outputRate = static_cast<std::uint32_t> (fixedRate);
    input.resizeHistory();
    input.updateAntiAliasingFilter();
    input.reset();

    // Rates and block size come before allocateBuffers, which derives its capacity from them.
    output.inputRate = static_cast<std::uint32_t> (fixedRate);
    output.outputRate = static_cast<std::uint32_t> (hostSpec.sampleRate);
    output.blockSize = static_cast<std::uint32_t> (fixedLength);
    output.setNumChannels (hostSpec.numChannels);
    output.allocateBuffers();
    output.updateAntiAliasingFilter();

    const auto alignment = RateConverter::computeLatency (hostSpec.sampleRate, fixedRate, numTaps, 0);
    latency = alignment.latency;
    output.numTaps = numTaps;
    // The delay can exceed one sample: 44100 to 96000 with 16 taps gives about 1.415, split into 1
    // whole sample and 0.415. Both parts must be set before resizeHistory, whose length includes
    // the whole one.
    output.extraDelay = static_cast<std::uint32_t> (alignment.fractionalDelay);
    output.fractionalDelay = alignment.fractionalDelay - static_cast<float> (output.extraDelay);
    output.resizeHistory();
    output.reset();
}

void RateConverterPair::reset() noexcept
{
    input.reset();
    output.reset();
}
} // namespace tolvin::dsp
