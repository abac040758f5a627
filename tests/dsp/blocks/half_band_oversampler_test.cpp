#include "tests/dsp/blocks/half_band_chain.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using ::testing::ElementsAreArray;
using tolvin::dsp::FIRFilter;
using tolvin::test::HalfBandChain;
using tolvin::test::impulse;
using tolvin::test::noise;
using tolvin::test::Signal;
using Mode = FIRFilter::Mode;

// Without stages both directions pass the signal on unchanged, with no delay.
TEST (HalfBandOversampler, NoStagesCopies)
{
    HalfBandChain chain (44100.0, 0);
    const auto input = noise (2, 300, 1);
    EXPECT_EQ (chain.upsample (input, { 100 }), input);
    EXPECT_EQ (chain.downsample (input, { 100 }), input);
    EXPECT_EQ (chain.up.getLatencyInOversampledSamples (0), 0.0f);
    EXPECT_EQ (chain.down.getLatencyInBaseSamples (0), 0.0f);
}

// Half each stage's order, counted at the highest rate, summed over the
// stages: the same for the way up and for the way down through the same
// filters, whose stages run in the opposite order.
TEST (HalfBandOversampler, LatencyOfTheStages)
{
    const float oversampled[] = { 28.0f, 67.0f, 142.0f, 292.0f };
    const float base[] = { 14.0f, 16.75f, 17.75f, 18.25f };
    for (std::uint32_t n = 1; n <= 4; ++n)
    {
        HalfBandChain chain (44100.0, n);
        EXPECT_EQ (chain.up.getLatencyInOversampledSamples (n), oversampled[n - 1]) << n << " stages";
        EXPECT_EQ (chain.up.getLatencyInBaseSamples (n), base[n - 1]) << n << " stages";
        EXPECT_EQ (chain.down.getLatencyInOversampledSamples (n), oversampled[n - 1]) << n << " stages";
        EXPECT_EQ (chain.down.getLatencyInBaseSamples (n), base[n - 1]) << n << " stages";
    }
}

// The branch that holds the centre tap has a single significant tap and runs
// as a delayed gain; only the other branch convolves.
TEST (HalfBandOversampler, CentreBranchIsADelayedGain)
{
    HalfBandChain chain (44100.0, 2);

    const auto& upFirst = chain.up.stages[0].branches;
    EXPECT_EQ (upFirst[0].getMode(), Mode::delayedGain);
    EXPECT_EQ (upFirst[0].getDelay(), 14u);
    ASSERT_EQ (upFirst[0].coefficients.size(), 1u);
    EXPECT_NEAR (upFirst[0].coefficients[0], 1.0f, 1e-5f);
    EXPECT_EQ (upFirst[1].getMode(), Mode::full);
    EXPECT_EQ (upFirst[1].getNumCoefficients(), 28u);

    const auto& upSecond = chain.up.stages[1].branches;
    EXPECT_EQ (upSecond[0].getMode(), Mode::full);
    EXPECT_EQ (upSecond[0].getNumCoefficients(), 12u);
    EXPECT_EQ (upSecond[1].getMode(), Mode::delayedGain);
    EXPECT_EQ (upSecond[1].getDelay(), 5u);

    // Down stage 1 is the base rate's stage, without the factor of two.
    const auto& downLast = chain.down.stages[1].branches;
    EXPECT_EQ (downLast[0].getMode(), Mode::delayedGain);
    EXPECT_EQ (downLast[0].getDelay(), 14u);
    EXPECT_NEAR (downLast[0].coefficients[0], 0.5f, 1e-5f);
}

// One stage up turns a unit impulse into twice the filter, tap by tap, except
// that the negligible taps of the centre branch come out as exact zeros.
TEST (HalfBandOversampler, OneStageImpulseIsTwiceTheFilter)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        HalfBandChain chain (sampleRate, 1);
        const auto taps = tolvin::dsp::designHalfBandFilter (0, sampleRate, 17000.0f, -100.0f);
        const auto centre = taps.size() / 2;

        std::vector<float> expected (80, 0.0f);
        for (std::size_t i = 0; i < taps.size(); ++i)
            if (i == centre || (centre - i) % 2 != 0)
                expected[i] = 2.0f * taps[i];

        const auto output = chain.upsample (impulse (2, 40), { 40 });
        EXPECT_THAT (output[0], ElementsAreArray (expected)) << sampleRate << " Hz";
        EXPECT_THAT (output[1], ElementsAreArray (expected)) << sampleRate << " Hz";
    }
}

// The block lengths change nothing, sample for sample: blocks longer than the
// 128-sample chunks of the way up, blocks of one sample, uneven blocks.
TEST (HalfBandOversampler, UpIsTheSameInAnyBlocks)
{
    const std::vector<std::size_t> blockings[] = { { 128 }, { 1 }, { 129, 3, 256 }, { 300, 77 } };
    const auto input = noise (2, 900, 2);
    for (std::uint32_t n = 1; n <= 5; ++n)
    {
        HalfBandChain whole (48000.0, n, 2, 900);
        const auto reference = whole.upsample (input, { 900 });
        for (const auto& blocks : blockings)
        {
            HalfBandChain chain (48000.0, n, 2, 900);
            EXPECT_EQ (chain.upsample (input, blocks), reference) << n << " stages, first block " << blocks[0];
        }
    }
}

// The way down carries the last odd sample of each block into the next, so
// splitting the input anywhere on a pair boundary of the last stage changes
// nothing.
TEST (HalfBandOversampler, DownIsTheSameInAnyBlocks)
{
    for (std::uint32_t n = 1; n <= 5; ++n)
    {
        const std::size_t frame = std::size_t { 1 } << n;
        const auto input = noise (2, 300 * frame, 3);
        HalfBandChain whole (48000.0, n, 2, 300);
        const auto reference = whole.downsample (input, { 300 * frame });

        const std::vector<std::size_t> blockings[] = { { 150 * frame }, { frame }, { 7 * frame, frame, 130 * frame } };
        for (const auto& blocks : blockings)
        {
            HalfBandChain chain (48000.0, n, 2, 300);
            EXPECT_EQ (chain.downsample (input, blocks), reference) << n << " stages, first block " << blocks[0];
        }
    }
}

// Each channel has histories of its own: a stereo run gives each channel what
// a mono run of that channel gives.
TEST (HalfBandOversampler, ChannelsAreIndependent)
{
    const auto input = noise (2, 512, 4);
    for (std::uint32_t n = 1; n <= 3; ++n)
    {
        HalfBandChain stereo (44100.0, n);
        const auto both = stereo.roundTrip (input, { 64 });
        const auto up = HalfBandChain (44100.0, n).upsample (input, { 64 });
        for (std::size_t c = 0; c < 2; ++c)
        {
            HalfBandChain mono (44100.0, n, 1);
            EXPECT_EQ (mono.roundTrip ({ input[c] }, { 64 })[0], both[c]) << n << " stages, channel " << c;
            HalfBandChain monoUp (44100.0, n, 1);
            EXPECT_EQ (monoUp.upsample ({ input[c] }, { 64 })[0], up[c]) << n << " stages, channel " << c;
        }
    }
}

// After reset nothing of the past comes out: the chain then behaves as a new
// one, the odd samples carried on the way down included.
TEST (HalfBandOversampler, ResetForgetsThePast)
{
    const auto first = noise (2, 256, 5);
    const auto second = noise (2, 256, 6);
    for (std::uint32_t n = 1; n <= 4; ++n)
    {
        HalfBandChain used (96000.0, n);
        used.roundTrip (first, { 128 });
        used.up.reset();
        used.down.reset();
        EXPECT_EQ (used.roundTrip (second, { 128 }), HalfBandChain (96000.0, n).roundTrip (second, { 128 }))
            << n << " stages";
    }
}

// Up and down together delay the signal by twice the latency: the centre of
// the round trip's impulse response lies there, and its gain at 0 Hz is one.
TEST (HalfBandOversampler, RoundTripDelaysByTheLatency)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (std::uint32_t n = 1; n <= 5; ++n)
        {
            HalfBandChain chain (sampleRate, n);
            const auto response = chain.roundTrip (impulse (1, 256), { 256 })[0];

            double sum = 0.0, moment = 0.0;
            for (std::size_t k = 0; k < response.size(); ++k)
            {
                sum += response[k];
                moment += static_cast<double> (k) * response[k];
            }
            EXPECT_NEAR (sum, 1.0, 1e-5) << sampleRate << " Hz, " << n << " stages";
            EXPECT_NEAR (moment / sum, 2.0 * chain.up.getLatencyInBaseSamples (n), 1e-3)
                << sampleRate << " Hz, " << n << " stages";
        }
    }
}

// Processing allocates nothing, in either direction, for any stage count.
TEST (HalfBandOversampler, ProcessingDoesNotAllocate)
{
    for (std::uint32_t n = 1; n <= 5; ++n)
    {
        HalfBandChain chain (48000.0, n, 2, 128);
        std::vector<float> base (2 * 128, 0.5f), high (2 * (128u << n), 0.0f);
        float* baseChannels[] = { base.data(), base.data() + 128 };
        float* highChannels[] = { high.data(), high.data() + (128u << n) };
        juce::dsp::AudioBlock<float> baseBlock (baseChannels, 2, 128);
        juce::dsp::AudioBlock<float> highBlock (highChannels, 2, 128u << n);

        tolvin::test::ScopedRealtimeCallCounter allocations;
        chain.up.processSamplesUp ({ baseBlock, highBlock });
        chain.down.processSamplesDown ({ highBlock, baseBlock });
        EXPECT_EQ (allocations.getAllocationCount(), 0u) << n << " stages";
    }
}

TEST (HalfBandOversampler, DeinterleavePairs)
{
    std::vector<float> source { 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17 };
    const float* sourceChannels[] = { source.data(), source.data() + 8 };
    std::vector<float> even (6, -1.0f), odd (6, -1.0f);
    float* evenChannels[] = { even.data(), even.data() + 3 };
    float* oddChannels[] = { odd.data(), odd.data() + 3 };

    // Three pairs of each channel, from the second sample on.
    tolvin::dsp::deinterleavePairs (juce::dsp::AudioBlock<const float> (sourceChannels, 2, 1, 7),
                                    juce::dsp::AudioBlock<float> (evenChannels, 2, 3),
                                    juce::dsp::AudioBlock<float> (oddChannels, 2, 3));
    EXPECT_THAT (even, ElementsAreArray ({ 1, 3, 5, 11, 13, 15 }));
    EXPECT_THAT (odd, ElementsAreArray ({ 2, 4, 6, 12, 14, 16 }));
}
} // namespace
