/*
 * Checks the detector's setters and stored values directly, without processing audio. Times turn
 * into coefficients through the sample rate, threshold and slope into the automatic make-up, and
 * changes of mode or configuration restart the envelope and finish the dry gain ramp. Several
 * tests plant a value in a public field first, so that a later read shows whether a setter touched
 * it.
 */
#include "nodes/dynamics/feedforward_compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using tolvin::dsp::automaticMakeUpGain;
using tolvin::dsp::FeedforwardCompressor;

TEST (FeedforwardCompressorDetector, StartsWithTheDefaultsOfItsTable)
{
    const FeedforwardCompressor detector;
    // A start value of its own: deriving it from 0.01 s at 10000 Hz would give 1 - exp(-1/100),
    // about 0.00995, until a time is set or the detector is prepared.
    EXPECT_EQ (detector.attackCoefficient, 0.01f);
    EXPECT_EQ (detector.releaseCoefficient, 0.01f);
    EXPECT_EQ (detector.envelope, 0.0f);
    EXPECT_EQ (detector.threshold, -10.0f);
    EXPECT_EQ (detector.slope, 0.5f);
    EXPECT_EQ (detector.sampleRate, 10000.0f);
    EXPECT_EQ (detector.attackTime, 0.01f);
    EXPECT_EQ (detector.levelDetectorMode, FeedforwardCompressor::peak);
    EXPECT_EQ (detector.configuration, FeedforwardCompressor::returnToZero);
    EXPECT_FALSE (detector.autoMakeUpGainEnabled || detector.sidechainEnabled);
    EXPECT_NEAR (detector.autoMakeUpGain, 1.9604f, 1.0e-4f);
    EXPECT_EQ (detector.dryGain.value.values[0].getTargetValue(), 0.0f);
}

TEST (FeedforwardCompressorDetector, AutomaticMakeUpFollowsThresholdAndSlope)
{
    struct Case
    {
        float threshold, slope, makeUp;
    };
    // The make-up vanishes at threshold 0 for both slopes tried, and at slopes 1 and -1 with a
    // threshold of -30.
    for (const auto& c : { Case { -10.0f, 0.5f, 1.9604f }, Case { -60.0f, 0.5f, 22.5f }, Case { 0.0f, 0.5f, 0.0f },
                           Case { 0.0f, -0.7f, 0.0f }, Case { -30.0f, 1.0f, 0.0f }, Case { -30.0f, -1.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.threshold << ", " << c.slope);
        EXPECT_NEAR (automaticMakeUpGain (c.threshold, c.slope), c.makeUp, 1.0e-4f);
    }
}

TEST (FeedforwardCompressorDetector, ThresholdAndSlopeRecomputeTheMakeUpOnlyOnAChange)
{
    FeedforwardCompressor detector;
    // A marker that these settings would not produce; while it survives, nothing was recomputed.
    detector.autoMakeUpGain = 99.0f;
    detector.setThreshold (-10.0f);
    detector.setSlope (0.5f);
    EXPECT_EQ (detector.autoMakeUpGain, 99.0f);

    detector.setThreshold (-60.0f);
    EXPECT_NEAR (detector.autoMakeUpGain, 22.5f, 1.0e-4f);
    detector.setSlope (1.0f);
    EXPECT_EQ (detector.autoMakeUpGain, 0.0f);
    // Not a number counts as a change.
    detector.setSlope (std::numeric_limits<float>::quiet_NaN());
    // Not a number is unequal even to itself, so a test for a change lets it through and the
    // result carries it on.
    EXPECT_TRUE (std::isnan (detector.autoMakeUpGain));
}

TEST (FeedforwardCompressorDetector, TimesBecomeCoefficientsAtTheSampleRate)
{
    FeedforwardCompressor detector;
    detector.setAttackTime (0.0f);
    EXPECT_EQ (detector.attackCoefficient, 1.0f);
    detector.setReleaseTime (0.1f);
    // The times were set at the old rate, so prepare has to work out both coefficients again. 0.1
    // s at 48000 Hz is 4800 samples; time 0 stays at 1 for either rate.
    detector.prepare ({ 48000.0, 128, 2 });
    EXPECT_EQ (detector.sampleRate, 48000.0f);
    EXPECT_EQ (detector.attackCoefficient, 1.0f);
    EXPECT_FLOAT_EQ (detector.releaseCoefficient, 1.0f - std::exp (-1.0f / 4800.0f));
}

TEST (FeedforwardCompressorDetector, ModeChangesClearTheEnvelopeAndEndTheDryRampEqualOnesDoNot)
{
    FeedforwardCompressor detector;
    detector.prepare ({ 48000.0, 128, 2 });
    const auto rampingWithEnvelope = [&]
    {
        detector.envelope = 0.7f;
        // One minus the target flips it between 0 and 1, so a call always asks for a new value and
        // starts a ramp.
        detector.setDryGain (1.0f - detector.dryGain.value.values[0].getTargetValue());
        // A failure here leaves only the lambda, not the test around it.
        ASSERT_TRUE (detector.isDryGainRamping());
    };

    rampingWithEnvelope();
    // Both values are the defaults already in force, so the setters must leave the envelope and
    // the ramp alone.
    detector.setLevelDetectorMode (FeedforwardCompressor::peak);
    detector.setConfiguration (FeedforwardCompressor::returnToZero);
    EXPECT_EQ (detector.envelope, 0.7f);
    EXPECT_TRUE (detector.isDryGainRamping());

    detector.setLevelDetectorMode (FeedforwardCompressor::rms);
    EXPECT_EQ (detector.envelope, 0.0f);
    EXPECT_FALSE (detector.isDryGainRamping());

    // Needed again, because the change of detector mode cleared the envelope and ended the ramp.
    rampingWithEnvelope();
    detector.setConfiguration (FeedforwardCompressor::logDomain);
    EXPECT_EQ (detector.envelope, 0.0f);
    EXPECT_FALSE (detector.isDryGainRamping());
    // The ramp ends by jumping to its target and does not fall back to where it began.
    EXPECT_EQ (detector.dryGain.value.values[0].getCurrentValue(), detector.dryGain.value.values[0].getTargetValue());
}
} // namespace
