/*
 * Drives the feedback compressor sample block by sample block and checks that its loop settles,
 * since its detector depends on earlier outputs and could otherwise swing from sample to sample.
 * One helper builds a prepared compressor and another runs a signal through it, keeping the
 * compressor's state from block to block. Later tests read that state directly to see what a
 * setter changes or clears.
 */
#include "nodes/dynamics/feedback_compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using tolvin::dsp::FeedbackCompressor;

/** A mono signal through the compressor in blocks of 128 at 48 kHz: the output and the gain. */
std::pair<std::vector<float>, std::vector<float>> run (FeedbackCompressor& compressor, const std::vector<float>& in)
{
    std::vector<float> out (in.size()), gain (in.size());
    for (std::size_t start = 0; start < in.size(); start += 128)
    {
        // The last block takes whatever is left, so the length need not be a multiple of 128.
        const auto n = std::min<std::size_t> (128, in.size() - start);
        const float* input[] { in.data() + start };
        float* output[] { out.data() + start, gain.data() + start };
        juce::dsp::AudioBlock<float> outputBlock (output, 2, n);
        compressor.process ({ juce::dsp::AudioBlock<const float> (input, 1, n), outputBlock });
    }
    return { out, gain };
}

// One time serves as attack and release, which keeps the grid of cases below small.
FeedbackCompressor prepared (float slope, float time, int mode, int configuration)
{
    FeedbackCompressor compressor;
    compressor.prepare ({ 48000.0, 128, 1 });
    compressor.setSlope (slope);
    compressor.setAttackTime (time);
    compressor.setReleaseTime (time);
    compressor.setLevelDetectorMode (mode);
    compressor.setConfiguration (configuration);
    return compressor;
}

TEST (FeedbackCompressor, SettlesWithoutAlternatingForEverySlopeAndTime)
{
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    std::vector<float> dc (48000, 4.0f), noisy (48000);
    for (auto& x : noisy)
        x = noise (random);

    // Whole tenths reach -1, 0 and 1 exactly, where repeated adding of 0.1 would drift. The loops
    // make 21 * 2 * 2 * 2 = 168 combinations.
    for (int tenths = -10; tenths <= 10; ++tenths)
        for (const float time : { 0.0f, 0.2f })
            for (const int mode : { 0, 1 })
                for (const int configuration : { 0, 1 })
                {
                    const auto slope = static_cast<float> (tenths) / 10.0f;
                    SCOPED_TRACE (testing::Message() << "slope " << slope << ", time " << time << ", mode " << mode
                                                     << ", configuration " << configuration);
                    auto compressor = prepared (slope, time, mode, configuration);
                    const auto [out, gain] = run (compressor, dc);
                    // After 100 ms: finite, and no sample-to-sample swing.
                    for (std::size_t i = 4800; i + 1 < out.size(); ++i)
                    {
                        ASSERT_TRUE (std::isfinite (out[i])) << i;
                        // The allowed step is a thousandth of the output, plus a small fixed part
                        // so that an output near zero does not demand perfect equality.
                        ASSERT_LE (std::abs (out[i + 1] - out[i]), 1.0e-3f * std::abs (out[i]) + 1.0e-6f) << i;
                    }
                    // A second compressor, so that the noise does not start from the envelope left
                    // by the constant signal.
                    auto other = prepared (slope, time, mode, configuration);
                    const auto [noisyOut, noisyGain] = run (other, noisy);
                    // A gain that is not a number fails as well, because its comparisons are
                    // false.
                    for (std::size_t i = 0; i < noisyOut.size(); ++i)
                        ASSERT_TRUE (std::isfinite (noisyOut[i]) && noisyGain[i] > 0.0f && noisyGain[i] <= 1.0f) << i;
                }
}

TEST (FeedbackCompressor, BelowTheLimitTheCoefficientsAreThePlainOnes)
{
    // 1 ms at 48 kHz lies below the limit from slope 0 up.
    const auto coefficient = 1.0f - std::exp (-1.0f / 48.0f);
    // The coefficient is about 0.0206. The limit falls for negative slopes: at -1/9 it is about
    // 0.005, already below the coefficient of 1 ms.
    for (const float slope : { 0.0f, 0.5f, 1.0f })
        EXPECT_LT (coefficient, FeedbackCompressor::settlingCoefficientLimit (slope)) << slope;
    EXPECT_FLOAT_EQ (FeedbackCompressor::settlingCoefficientLimit (-1.0f / 9.0f), 0.01f / 1.99f);
}

TEST (FeedbackCompressor, SlopeOneIsUnityAndPreGainSetsTheAutomaticMakeUp)
{
    auto compressor = prepared (1.0f, 0.0f, 0, 0);
    compressor.setPreGain (20.0f);
    const auto [out, gain] = run (compressor, std::vector<float> (256, 0.5f));
    EXPECT_EQ (gain.back(), 1.0f);
    // 20 dB of pre-gain is a factor of 10, so 0.5 becomes 5, while the reported gain stays at 1.
    EXPECT_FLOAT_EQ (out.back(), 5.0f);

    compressor.setSlope (0.5f);
    // The setter alone brings the make-up up to date; no block has to run first.
    EXPECT_FLOAT_EQ (compressor.autoMakeUpGain, -15.0f);
}

TEST (FeedbackCompressor, ALevelDetectorModeChangeClearsThePreviousOutputsToo)
{
    auto compressor = prepared (0.5f, 0.01f, 0, 0);
    run (compressor, std::vector<float> (256, 2.0f));
    // Makes sure that there is something to clear, or the checks below would prove nothing.
    ASSERT_NE (compressor.previousOutput[0], 0.0f);
    compressor.setLevelDetectorMode (1);
    EXPECT_EQ (compressor.previousOutput[0], 0.0f);
    EXPECT_EQ (compressor.envelope, 0.0f);
}
} // namespace
