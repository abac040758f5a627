#include "tests/dsp/blocks/svf_sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using tolvin::dsp::SVF::PeakingEqualizer;
using tolvin::test::filterInBlocks;
using tolvin::test::Signal;
using tolvin::test::specAt;

PeakingEqualizer preparedEqualizer (float centre, float q)
{
    PeakingEqualizer equalizer;
    equalizer.prepare (specAt (48000.0));
    equalizer.setCutoffFrequency (centre, true);
    equalizer.setQ (q, true);
    return equalizer;
}

// At 0 dB the section is a pass-through at any centre and Q, by block and by
// tick, and so is a section never prepared (g is 0).
TEST (SvfPeakingEqualizer, UnitGainPassesTheInput)
{
    const auto input = tolvin::test::noise (2, 500, 3);
    for (const auto& [centre, q] : { std::pair { 40.0f, 0.3f }, { 1000.0f, 4.0f }, { 23000.0f, 10.0f } })
    {
        auto byBlock = preparedEqualizer (centre, q);
        const auto output = filterInBlocks (byBlock, input, { 100 });
        auto byTick = preparedEqualizer (centre, q);
        for (std::size_t n = 0; n < input[0].size(); ++n)
        {
            ASSERT_NEAR (output[0][n], input[0][n], 1e-4f) << centre << " Hz, Q " << q;
            ASSERT_NEAR (byTick.processSampleWithGain (input[0][n], 1.0f), input[0][n], 1e-4f);
        }
    }

    PeakingEqualizer unprepared;
    unprepared.setGainDecibels (12.0f, true);
    EXPECT_EQ (filterInBlocks (unprepared, input, { 64 }), input);
}

// Ticked with G at the centre of a steady sine, the output's amplitude is G.
TEST (SvfPeakingEqualizer, TickGainHoldsAtTheCentre)
{
    const auto input = tolvin::test::sine (1500.0, 48000.0, 8000);
    for (const auto gain : { 0.25f, 1.0f, 3.0f })
    {
        auto equalizer = preparedEqualizer (1500.0f, 1.0f);
        std::vector<float> output;
        for (const auto x : input)
            output.push_back (equalizer.processSampleWithGain (x, gain));
        EXPECT_NEAR (tolvin::test::steadyAmplitude (output), gain, 0.01f * gain) << "G " << gain;
    }
}

// A stereo tick steps the frequency ramp once per frame: its channels match
// mono sections driven alike, while g is still ramping.
TEST (SvfPeakingEqualizer, StereoTickMatchesMonoTicks)
{
    const auto input = tolvin::test::noise (2, 400, 5);
    auto stereo = preparedEqualizer (300.0f, 2.0f);
    auto left = preparedEqualizer (300.0f, 2.0f);
    auto right = preparedEqualizer (300.0f, 2.0f);
    for (auto* section : { &stereo, &left, &right })
        section->setCutoffFrequency (5000.0f);

    for (std::size_t n = 0; n < input[0].size(); ++n)
    {
        const auto gain = 0.5f + static_cast<float> (n) / 100.0f;
        const auto [first, second] = stereo.processStereoSampleWithGain ({ input[0][n], input[1][n] }, gain);
        ASSERT_EQ (first, left.processSampleWithGain (input[0][n], gain)) << n;
        ASSERT_EQ (second, right.processSampleWithGain (input[1][n], gain)) << n;
    }
}

// A gain of 0 would make the damping infinite; the tick takes the least gain.
TEST (SvfPeakingEqualizer, ZeroTickGainStaysFinite)
{
    auto equalizer = preparedEqualizer (1000.0f, 1.0f);
    for (const auto x : tolvin::test::sine (1000.0, 48000.0, 200))
        ASSERT_TRUE (std::isfinite (equalizer.processSampleWithGain (x, 0.0f)));
}
} // namespace
