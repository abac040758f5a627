/*
 * Pins the fast logarithm and exponential to known values and bounds the logarithm's error against
 * the standard library.
 */
#include "dsp/blocks/fast_log_exp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tolvin::dsp;

TEST (FastLogExp, LogAndDecibelsLandOnTheirKnownValues)
{
    // The approximation misses 0 slightly at 1, and the narrow tolerance pins that offset too.
    EXPECT_NEAR (fastLog2 (1.0f), -2.4e-6f, 1.0e-7f);
    EXPECT_NEAR (fastLog2 (0.1f) * decibelsPerLog2, -20.0004f, 1.0e-4f);
}

TEST (FastLogExp, LogStaysWithinTwoTenThousandthsOverTheAudioRange)
{
    for (float x = 1.0e-6f; x < 100.0f; x *= 1.37f)
    {
        SCOPED_TRACE (x);
        EXPECT_NEAR (fastLog2 (x), std::log2 (x), 2.0e-4);
    }
}

TEST (FastLogExp, ExponentialOfDecibelsGivesTheKnownGains)
{
    struct Case
    {
        float decibels;
        float gain;
    };
    EXPECT_EQ (fastExp32 (0.0f), 1.0f);
    for (const auto& c : { Case { -6.0f, 0.50117f }, Case { -20.0f, 0.09990f }, Case { 20.0f, 10.00995f } })
    {
        SCOPED_TRACE (c.decibels);
        // The tolerance scales with the gain: at 20 dB it is about 2e-4.
        EXPECT_NEAR (fastExp32 (c.decibels * decibelsToExponent), c.gain, c.gain * 2.0e-5f);
    }
}
} // namespace
