/*
 * Steps smoothed values sample by sample to pin down how long a ramp takes, where it ends and what
 * a reset does to it. The values of one set ramp independently but share the sample rate and ramp
 * time.
 */
#include "dsp/blocks/smoothed_values.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using tolvin::dsp::SmoothedValues;

/** Ramps the value from rest to target and returns the samples it took. */
int samplesToReach (SmoothedValues<2>::Value& value, float target)
{
    value.setTargetValue (target);
    int samples = 0;
    // A value that takes its target at once is not ramping here, so the count stays 0.
    while (value.isRamping())
    {
        value.getNextValue();
        ++samples;
    }
    EXPECT_EQ (value.getCurrentValue(), target);
    return samples;
}

TEST (SmoothedValues, DefaultRampIsFourHundredFortySamples)
{
    SmoothedValues<2> smoothed;
    EXPECT_EQ (samplesToReach (smoothed.values[0], 1.0f), 440);
    EXPECT_EQ (samplesToReach (smoothed.values[1], -1.0f), 440);
}

struct RampCase
{
    float sampleRate;
    float rampTime;
    int samples;
};

void PrintTo (const RampCase& c, std::ostream* os)
{
    *os << c.rampTime << " s at " << c.sampleRate << " Hz: " << c.samples << " samples";
}

using SmoothedValuesRampLength = ::testing::TestWithParam<RampCase>;

// The ramp length is floor (rampTime × sampleRate) with the single-precision
// fields widened first, so products that land just below a whole number lose
// a sample; a ramp time of 0 takes a new target at once.
TEST_P (SmoothedValuesRampLength, IsTheFlooredProduct)
{
    const auto& c = GetParam();
    SmoothedValues<2> smoothed;
    smoothed.sampleRate = c.sampleRate;
    smoothed.rampTime = c.rampTime;
    smoothed.reset();

    for (auto& value : smoothed.values)
        EXPECT_EQ (samplesToReach (value, 0.75f), c.samples);
}

// As a float, 0.01 lies just below its decimal value, so 48000 × 0.01 comes to 479.99999 and is
// floored to 479. The float 0.05 lies just above, so 44100 × 0.05 keeps its full 2205.
INSTANTIATE_TEST_SUITE_P (Cases, SmoothedValuesRampLength,
                          ::testing::Values (RampCase { 48000.0f, 0.01f, 479 }, RampCase { 96000.0f, 0.01f, 959 },
                                             RampCase { 44100.0f, 0.05f, 2205 }, RampCase { 44100.0f, 0.0f, 0 },
                                             RampCase { 48000.0f, 0.0f, 0 }));

TEST (SmoothedValues, ResetEndsARampAtItsTarget)
{
    SmoothedValues<2> smoothed;
    smoothed.values[0].setTargetValue (2.0f);
    // Ten of 440 steps leave the value well short of its target, so the reset has a ramp to cut
    // off.
    for (int i = 0; i < 10; ++i)
        smoothed.values[0].getNextValue();

    smoothed.reset();
    EXPECT_FALSE (smoothed.values[0].isRamping());
    EXPECT_EQ (smoothed.values[0].getCurrentValue(), 2.0f);
    EXPECT_EQ (smoothed.values[0].getNextValue(), 2.0f);
}

TEST (SmoothedValues, InitialValuesHoldUntilANewTarget)
{
    SmoothedValues<2> smoothed (0.25f, -3.0f);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (smoothed.values[0].getNextValue(), 0.25f) << "sample " << i;
        ASSERT_EQ (smoothed.values[1].getNextValue(), -3.0f) << "sample " << i;
    }

    smoothed.values[0].setTargetValue (1.0f);
    // The first call already moves by one step, a 440th of the distance from 0.25 to 1, while the
    // other value stays at rest.
    EXPECT_FLOAT_EQ (smoothed.values[0].getNextValue(), 0.25f + 0.75f / 440.0f);
    EXPECT_EQ (smoothed.values[1].getNextValue(), -3.0f);
}
} // namespace
