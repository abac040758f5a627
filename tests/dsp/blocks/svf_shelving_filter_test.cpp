/*
 * Checks the shelving filter by its two routes: blocks with the gains set in decibels, and ticks
 * that are handed linear gains with each sample. Steady sines through the ticks test the gain on
 * both sides of the cutoff and at it. Blocks test full silence and the output before prepare, and
 * stereo ticks are compared with a pair of mono filters. preparedShelf forces the cutoff, so the
 * frequency ramps only where a test starts it.
 */
#include "tests/dsp/blocks/svf_sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using tolvin::dsp::SVF::ShelvingFilter;
using tolvin::test::filterInBlocks;
using tolvin::test::specAt;

ShelvingFilter preparedShelf (float cutoff)
{
    ShelvingFilter filter;
    filter.prepare (specAt (48000.0));
    filter.setCutoffFrequency (cutoff, true);
    return filter;
}

// Works on its own copy of the filter, and the gains are linear factors, not decibels.
std::vector<float> tickedWithGains (ShelvingFilter filter, const std::vector<float>& input, float below, float above)
{
    std::vector<float> output;
    for (const auto x : input)
        output.push_back (filter.processSampleWithGains (x, below, above));
    return output;
}

struct GainsCase
{
    double frequency;
    float below;
    float above;
    float expected;
    float tolerance;
};

class SvfShelvingTicks : public ::testing::TestWithParam<GainsCase>
{
};

// Ticked with gains b below and a above the cutoff: b far below, a far
// above, and b at every frequency when the two are equal.
TEST_P (SvfShelvingTicks, SteadySineGain)
{
    const auto& c = GetParam();
    // The amplitude is read from the last 4000 of 16000 samples. That leaves 12000 to settle and
    // still spans a whole period at 20 Hz, which is 2400 samples.
    const auto output =
        tickedWithGains (preparedShelf (1000.0f), tolvin::test::sine (c.frequency, 48000.0, 16000), c.below, c.above);
    EXPECT_NEAR (tolvin::test::steadyAmplitude (output), c.expected, c.tolerance);
}

// At the cutoff the gain is the geometric mean of the two: 1 and 4 give sqrt (1 × 4) = 2.
INSTANTIATE_TEST_SUITE_P (
    Table, SvfShelvingTicks,
    ::testing::Values (GainsCase { 20.0, 1.0f, 4.0f, 1.0f, 0.01f }, GainsCase { 23000.0, 1.0f, 4.0f, 4.0f, 0.1f },
                       GainsCase { 50.0, 0.5f, 0.5f, 0.5f, 0.001f }, GainsCase { 1000.0, 0.5f, 0.5f, 0.5f, 0.001f },
                       GainsCase { 15000.0, 0.5f, 0.5f, 0.5f, 0.001f }, GainsCase { 1000.0, 1.0f, 4.0f, 2.0f, 0.02f }));

// The plain conversion of -100 dB gives 0.00001, which would leave faint noise. Exact zeros need a
// gain of exactly 0 from -100 dB down, the limit included.
TEST (SvfShelvingFilter, SilentBelowTheCutoffAtMinusOneHundredDecibels)
{
    const auto input = tolvin::test::noise (1, 64, 9);
    for (const auto decibels : { -100.0f, -150.0f })
    {
        auto filter = preparedShelf (1000.0f);
        filter.setGainDecibels (decibels, true);
        // Both gains have to be that low, or the noise above the cutoff would still come through.
        filter.setAboveGainDecibels (decibels, true);
        EXPECT_THAT (filterInBlocks (filter, input, { 64 })[0], ::testing::Each (0.0f)) << decibels << " dB";
    }
}

// g is 0 before prepare: the input comes out scaled by the gain above.
TEST (SvfShelvingFilter, UnpreparedScalesByTheGainAbove)
{
    ShelvingFilter filter;
    filter.setGainDecibels (-20.0f, true);
    filter.setAboveGainDecibels (6.0f, true);
    const auto input = tolvin::test::noise (1, 64, 4);
    const auto output = filterInBlocks (filter, input, { 64 })[0];
    // 6 dB is a factor of about 1.995; the -20 dB set for below the cutoff must not show at all.
    for (std::size_t n = 0; n < input[0].size(); ++n)
        ASSERT_NEAR (output[n], input[0][n] * std::pow (10.0f, 6.0f / 20.0f), 1e-5f);
}

TEST (SvfShelvingFilter, StereoTickMatchesMonoTicks)
{
    const auto input = tolvin::test::noise (2, 400, 6);
    auto stereo = preparedShelf (200.0f);
    auto left = preparedShelf (200.0f);
    auto right = preparedShelf (200.0f);
    for (auto* section : { &stereo, &left, &right })
    {
        // Not forced, so the cutoff and the damping ramp during the comparison. A stereo tick that
        // advanced a ramp once per channel would part from the mono filters.
        section->setCutoffFrequency (7000.0f);
        section->setQ (2.0f);
    }

    for (std::size_t n = 0; n < input[0].size(); ++n)
    {
        // Rises from 0.2 to 8.18 over the 400 samples, so the gain differs at every tick.
        const auto above = 0.2f + static_cast<float> (n) / 50.0f;
        const auto [first, second] = stereo.processStereoSampleWithGains ({ input[0][n], input[1][n] }, 0.7f, above);
        ASSERT_EQ (first, left.processSampleWithGains (input[0][n], 0.7f, above)) << n;
        ASSERT_EQ (second, right.processSampleWithGains (input[1][n], 0.7f, above)) << n;
    }
}
} // namespace
