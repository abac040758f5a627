/*
 * Pins down a curve that maps a position from 0 to 1 to a linear gain, set by two decibel values:
 * the gain at one half and the gain at full. The tests cover the default curve, the length of the
 * smoothing ramp, the pairs where the curve degenerates, and a grid of settings that must all stay
 * finite.
 */
#include "dsp/blocks/linear_loudness_gain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolvin::dsp::LinearLoudnessGain;

TEST (LinearLoudnessGain, DefaultCurveRunsFromSilenceToUnityThroughMinusTenAtHalf)
{
    const LinearLoudnessGain gain;
    EXPECT_NEAR (gain.getA(), 0.27197f, 1.0e-5f);
    EXPECT_NEAR (gain.getB(), 1.54232f, 1.0e-5f);
    EXPECT_EQ (gain.getGain (0.0f), 0.0f);
    EXPECT_NEAR (gain.getGain (0.25f), 0.128f, 5.0e-4f);
    // Minus 10 dB is 10^(-10/20) = 0.316.
    EXPECT_NEAR (gain.getGain (0.5f), 0.316f, 5.0e-4f);
    EXPECT_NEAR (gain.getGain (0.75f), 0.593f, 5.0e-4f);
    EXPECT_LE (gain.getGain (1.0f), 1.0f);
    EXPECT_NEAR (gain.getGain (1.0f), 1.0f, 1.0e-6f);
}

TEST (LinearLoudnessGain, RampTakes220StepsAt44100And239At48000)
{
    for (const auto& [rate, steps] : { std::pair { 44100.0f, 220 }, std::pair { 48000.0f, 239 } })
    {
        SCOPED_TRACE (rate);
        LinearLoudnessGain gain;
        gain.value.sampleRate = rate;
        // The new rate only counts once reset() has run, so it must follow the assignment.
        gain.value.reset();
        auto& value = gain.value.values[0];
        value.setTargetValue (1.0f);
        int taken = 0;
        while (value.isRamping())
        {
            value.getNextValue();
            ++taken;
        }
        // At 48000 Hz exactly 5 ms would be 240 steps; the expected count is one less, so it
        // cannot be replaced by that product.
        EXPECT_EQ (taken, steps);
        EXPECT_EQ (value.getCurrentValue(), 1.0f);
    }
}

// The degenerate pairs give the curve's limits, not the formula's infinities.
TEST (LinearLoudnessGain, HalfSixDecibelsBelowFullIsALineAndEqualGainsAreFlat)
{
    LinearLoudnessGain gain;
    // Halving an amplitude costs 20 log10(2) = 6.0206 dB, so this half value lies on the straight
    // line from 0 to full.
    gain.setRange (6.0f - 6.0206f, 6.0f);
    const auto full = std::pow (10.0f, 6.0f / 20.0f);
    for (const float x : { 0.0f, 0.3f, 0.5f, 1.0f })
        EXPECT_FLOAT_EQ (gain.getGain (x), full * x);

    gain.setRange (10.0f, 10.0f);
    EXPECT_EQ (gain.getGain (0.0f), 0.0f);
    for (const float x : { 0.01f, 0.5f, 1.0f })
        EXPECT_FLOAT_EQ (gain.getGain (x), std::pow (10.0f, 0.5f));
}

TEST (LinearLoudnessGain, EveryPairOfTheNodesRangesGivesAFiniteCurve)
{
    LinearLoudnessGain gain;
    // Steps of 0.5 and 0.25 are exact in float, so the loops reach both ends and also hit the
    // pairs with half equal to full.
    for (float full = 0.0f; full <= 40.0f; full += 0.5f)
        for (float half = -40.0f; half <= 40.0f; half += 0.25f)
        {
            gain.setRange (half, full);
            ASSERT_TRUE (std::isfinite (gain.getA()) && std::isfinite (gain.getB())) << half << ", " << full;
            for (float x = 0.0f; x <= 1.0f; x += 1.0f / 16.0f)
                ASSERT_TRUE (std::isfinite (gain.getGain (x))) << half << ", " << full << " at " << x;
        }
    // Just outside the line's tolerance, and a steep concave pair, keep the formula's ends.
    for (const auto& [half, full] :
         { std::pair { -6.04f, 0.0f }, std::pair { -80.0f, 0.0f }, std::pair { 0.0f, 40.0f } })
    {
        gain.setRange (half, full);
        EXPECT_NEAR (gain.getGain (1.0f), std::pow (10.0f, full / 20.0f), std::pow (10.0f, full / 20.0f) * 1.0e-3f);
    }
}
} // namespace
