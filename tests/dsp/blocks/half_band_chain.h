#pragma once

#include "dsp/blocks/half_band_filter_design.h"
#include "dsp/blocks/half_band_oversampler.h"
#include "tests/support/test_signals.h"

#include <cstdint>
#include <vector>

namespace tolvin::test
{
/** An up and a down oversampler of one to five stages with the filters every
    owner designs (17 kHz pass band, -100 dB), prepared as owners prepare
    them, and the loops that run whole signals through them block by block. */
struct HalfBandChain
{
    static constexpr std::size_t maxStages = 5;
    static constexpr float passBandHz = 17000.0f;
    static constexpr float attenuationDb = -100.0f;

    HalfBandChain (double sampleRate, std::uint32_t numStages, std::uint32_t numChannels = 2,
                   std::uint32_t maxBaseBlock = 512)
        : numStages (numStages), maxBaseBlock (maxBaseBlock)
    {
        up.numStages = numStages;
        up.prepare ({ sampleRate, maxBaseBlock, numChannels });

        down.numChannels = numChannels;
        down.maxBlockSize = maxBaseBlock << numStages;
        down.numStages = numStages;
        for (auto& stage : down.stages)
            stage.clearState();
        down.allocateBuffers();

        for (std::uint32_t s = 0; s < numStages; ++s)
        {
            const auto taps = dsp::designHalfBandFilter (static_cast<int> (s), sampleRate, passBandHz, attenuationDb);
            up.setUpsamplingCoefficients (s, taps);
            down.setDownsamplingCoefficients (numStages - 1 - s, taps);
        }
    }

    /** Raises the rate of the whole signal in base-rate blocks of the given
        lengths, repeated until the signal is used up. */
    Signal upsample (const Signal& input, const std::vector<std::size_t>& blockLengths)
    {
        return run (input, blockLengths, 1, [this] (auto& in, auto& out) { up.processSamplesUp ({ in, out }); });
    }

    /** Lowers the rate of the whole signal in high-rate blocks of the given
        lengths (each a multiple of 2^numStages), repeated as above. */
    Signal downsample (const Signal& input, const std::vector<std::size_t>& blockLengths)
    {
        return run (input, blockLengths, -1, [this] (auto& in, auto& out) { down.processSamplesDown ({ in, out }); });
    }

    /** Up, then down, in base-rate blocks of the given lengths. */
    Signal roundTrip (const Signal& input, const std::vector<std::size_t>& blockLengths)
    {
        auto highRateBlocks = blockLengths;
        for (auto& length : highRateBlocks)
            length <<= numStages;
        return downsample (upsample (input, blockLengths), highRateBlocks);
    }

    dsp::HalfBandUpsampler<maxStages> up;
    dsp::HalfBandDownsampler<maxStages> down;
    std::uint32_t numStages;
    std::uint32_t maxBaseBlock;

private:
    // rateShift: +1 multiplies the output length by 2^numStages, -1 divides.
    template <typename Process>
    Signal run (const Signal& input, const std::vector<std::size_t>& blockLengths, int rateShift, Process process)
    {
        const auto scale = [&] (std::size_t length)
        { return rateShift > 0 ? length << numStages : length >> numStages; };

        const auto inputLength = input[0].size();
        Signal output (input.size(), std::vector<float> (scale (inputLength), -7.0f));
        std::vector<const float*> in (input.size());
        std::vector<float*> out (input.size());

        std::size_t start = 0;
        for (std::size_t b = 0; start < inputLength; ++b)
        {
            const auto length = std::min (blockLengths[b % blockLengths.size()], inputLength - start);
            for (std::size_t c = 0; c < input.size(); ++c)
            {
                in[c] = input[c].data() + start;
                out[c] = output[c].data() + scale (start);
            }
            const juce::dsp::AudioBlock<const float> inBlock (in.data(), in.size(), length);
            juce::dsp::AudioBlock<float> outBlock (out.data(), out.size(), scale (length));
            process (inBlock, outBlock);
            start += length;
        }
        return output;
    }
};
} // namespace tolvin::test
