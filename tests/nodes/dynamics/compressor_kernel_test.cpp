/*
 * Runs the feedforward compressor kernels over short blocks and checks the audio, the gains and
 * the choice that dispatch returns. A test sets up a detector, wraps raw channel pointers as
 * blocks and calls dispatch, which processes the samples and moves the detector's state on. The
 * output block has one channel more than the audio, and that last channel receives the gain.
 * Expected gains are worked out with the library's own fast logarithm and exponential, so that
 * they can be compared closely.
 */
#include "nodes/dynamics/kernels/feedforward_compressor_kernel.h"
#include "tests/nodes/dynamics/kernel_instances.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using namespace tolvin;
using detail::FeedforwardCompressorKernel;
using dsp::FeedforwardCompressor;

// The shared helper wants a filter section beside the detector. The compressor has none, so this
// empty type fills the place and the Stage is built without it.
struct NoSection
{
};

TEST (CompressorKernels, EveryInstanceMatchesThePlainLoopBitForBit)
{
    test::expectEveryInstanceMatchesTheReference (
        NoSection {},
        [] (FeedforwardCompressor& detector, NoSection&, const auto& context)
        { return FeedforwardCompressorKernel::dispatch (detector, context); },
        [] (NoSection&) { return FeedforwardCompressorKernel::Stage {}; });
}

/** A mono block of a constant level through a detector with attack and
    release 0, long enough to settle: the last gainOut and G. */
struct Settled
{
    float gainOut;
    // Found as output over input, so it includes the make-up gain, which gainOut leaves out.
    float signalGain;
};

// The level must not be zero, since the output is divided by it. Attack and release are
// overwritten; the other settings are the caller's.
Settled settle (FeedforwardCompressor& detector, float level)
{
    detector.prepare ({ 48000.0, 64, 1 });
    // Time 0 gives a coefficient of 1, so a rising envelope reaches its target in one sample.
    detector.setAttackTime (0.0f);
    detector.setReleaseTime (0.0f);
    std::vector<float> in (64, level), out (64), gain (64);
    const float* input[] { in.data() };
    float* output[] { out.data(), gain.data() };
    juce::dsp::AudioBlock<float> outputBlock (output, 2, 64);
    FeedforwardCompressorKernel::dispatch (detector,
                                           { juce::dsp::AudioBlock<const float> (input, 1, 64), outputBlock });
    return { gain.back(), out.back() / level };
}

float decibelsOf (float x)
{
    // The floor of 1.0e-6, which is -120 dB, keeps the logarithm away from zero. Using the fast
    // logarithm puts its approximation error into the expected values too, so the curve test can
    // compare to within a few float steps.
    return dsp::fastLog2 (std::max (x, 1.0e-6f)) * dsp::decibelsPerLog2;
}

TEST (CompressorKernels, StaticCurveSettlesOnTheGainComputersValue)
{
    struct Case
    {
        const char* name;
        float threshold, slope, knee;
        int detection, configuration;
        bool autoMakeUp;
        float level;
        /** The settled gain change in dB, from the fast logarithm. */
        float gainChange;
        /** The known figure, where there is one: gainOut, and G when different. */
        float gainOut, signalGain;
    };
    const auto over = [] (float level, float threshold) { return decibelsOf (level) - threshold; };
    // The gain computer of a slope and knee, both branches.
    const auto gc = [] (float slope, float knee, float over)
    {
        // Above the knee the change is a straight line: slope 0.5 and 10 dB over give -5 dB.
        if (2 * over > knee)
            return (slope - 1) * over;
        // Inside the knee the change grows with the square of the distance from its lower edge.
        // With knee 10 and slope 0.5, 0 dB over gives -0.5 * 25 / 20 = -0.625 dB, a gain of
        // 0.93057. At 5 dB over it gives -2.5 dB, the same as the straight line, so rounding at
        // the edge cannot matter. With knee 0 this branch is never entered, which avoids a
        // division by zero.
        if (2 * over > -knee)
            return (slope - 1) * ((over + knee / 2) * (over + knee / 2)) / (2 * knee);
        return 0.0f;
    };
    // Takes the logarithm of the squared level, which doubles its decibels: 0.1 counts as -40 dB
    // and not -20. That is why threshold -30 compresses in the plain rms case but not in the log
    // domain one. At threshold -50 the level is 10 dB over, and the outer factor 0.5 in the table
    // turns -5 dB into -2.5 dB.
    const auto rmsLog = [] (float level, float threshold) { return decibelsOf (level * level) - threshold; };
    constexpr int peak = FeedforwardCompressor::peak, rms = FeedforwardCompressor::rms;
    constexpr int rtz = FeedforwardCompressor::returnToZero, log = FeedforwardCompressor::logDomain;
    const Case cases[] {
        { "defaults", -10, 0.5f, 0, peak, rtz, false, 1, -0.5f * over (1, -10), 0.56233f, 0.56233f },
        { "defaults with make-up", -10, 0.5f, 0, peak, rtz, true, 1, -0.5f * over (1, -10), 0.56233f, 0.70472f },
        { "below the threshold", -10, 0.5f, 0, peak, rtz, false, 0.1f, 0, 1, 1 },
        { "knee at the threshold", -20, 0.5f, 10, peak, rtz, false, 0.1f, gc (0.5f, 10, over (0.1f, -20)), 0.93057f,
          0.93057f },
        { "knee's upper edge", -25, 0.5f, 10, peak, rtz, false, 0.1f, gc (0.5f, 10, over (0.1f, -25)), 0.7499f,
          0.7499f },
        { "knee's lower edge", -15, 0.5f, 10, peak, rtz, false, 0.1f, gc (0.5f, 10, over (0.1f, -15)), 1, 1 },
        { "rms", -30, 0.5f, 0, rms, rtz, false, 0.1f, -0.5f * over (0.1f, -30), 0.56234f, 0.56234f },
        { "rms in the log domain", -30, 0.5f, 0, rms, log, false, 0.1f, 0, 1, 1 },
        { "peak in the log domain", -30, 0.25f, 0, peak, log, false, 0.1f, -0.75f * over (0.1f, -30), NAN, NAN },
        { "rms in the log domain, over", -50, 0.5f, 0, rms, log, false, 0.1f, 0.5f * (-0.5f * rmsLog (0.1f, -50)), NAN,
          NAN },
        { "log domain with make-up", -50, 0.5f, 0, rms, log, true, 0.1f, 0.5f * (-0.5f * rmsLog (0.1f, -50)), NAN,
          NAN },
        { "slope 1", -60, 1, 0, peak, rtz, false, 1, 0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new detector for each case, so that no envelope or setting carries over.
        FeedforwardCompressor detector;
        detector.setThreshold (c.threshold);
        detector.setSlope (c.slope);
        detector.setKneeWidth (c.knee);
        detector.setLevelDetectorMode (c.detection);
        detector.setConfiguration (c.configuration);
        detector.setAutoMakeUpGainEnabled (c.autoMakeUp);
        const auto settled = settle (detector, c.level);
        // Read from the detector, so this check proves that the make-up is applied, not that its
        // value is right. The literal 0.70472 in the table covers the value for the default
        // threshold and slope.
        const auto makeUp = c.autoMakeUp ? detector.autoMakeUpGain : 0.0f;
        EXPECT_FLOAT_EQ (settled.gainOut, dsp::fastExp32 (c.gainChange * dsp::decibelsToExponent));
        EXPECT_FLOAT_EQ (settled.signalGain, dsp::fastExp32 ((c.gainChange + makeUp) * dsp::decibelsToExponent));
        // NAN marks a case without a known figure, which is then checked against the formula
        // alone.
        if (! std::isnan (c.gainOut))
        {
            // Looser than the checks above, because the table's figures are rounded and do not
            // share the approximation error of the fast functions.
            EXPECT_NEAR (settled.gainOut, c.gainOut, 5.0e-5f);
            EXPECT_NEAR (settled.signalGain, c.signalGain, 5.0e-5f);
        }
    }
}

/** Buffers for the dispatch cases: audio channels, an optional sidechain, and an output of the layout. */
struct DispatchCase
{
    const char* name;
    std::size_t inputChannels;
    std::size_t outputChannels;
    bool sidechainEnabled;
    // Whether dispatch should drop the last input channel, as it does for a sidechain that is
    // there but switched off.
    bool narrowed;
    bool sidechainPresent;
    bool stereo;
};

TEST (CompressorKernels, TheSidechainIsUsedOnlyWhenOnAndPresentAndOtherwiseNarrowedAway)
{
    // The output count is the audio channels plus one for the gain, so 3 means stereo and 2 means
    // mono. In these cases a sidechain that is on counts as present when the input has as many
    // channels as the output. The last case has three inputs for two outputs, so none is present,
    // yet the input is not narrowed either.
    const DispatchCase cases[] {
        { "stereo with a sidechain, off", 3, 3, false, true, false, true },
        { "stereo with a sidechain, on", 3, 3, true, false, true, true },
        { "stereo without a sidechain, on", 2, 3, true, false, false, true },
        { "mono with a sidechain, off", 2, 2, false, true, false, false },
        { "mono with a sidechain, on", 2, 2, true, false, true, false },
        { "mono without a sidechain, on", 1, 2, true, false, false, false },
        { "two output channels take the mono kernels", 3, 2, true, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FeedforwardCompressor detector;
        detector.setSidechainEnabled (c.sidechainEnabled);
        // Three buffers for input and three for output, with no sharing, which is why inPlace must
        // come out false below.
        std::vector<std::vector<float>> buffers (6, std::vector<float> (8, 0.25f));
        std::array<float*, 3> in {}, out {};
        for (std::size_t ch = 0; ch < 3; ++ch)
        {
            in[ch] = buffers[ch].data();
            out[ch] = buffers[3 + ch].data();
        }
        juce::dsp::AudioBlock<float> output (out.data(), c.outputChannels, 8);
        const auto choice = FeedforwardCompressorKernel::dispatch (
            detector, { juce::dsp::AudioBlock<const float> (in.data(), c.inputChannels, 8), output });
        EXPECT_EQ (choice.input.getNumChannels(), c.inputChannels - (c.narrowed ? 1 : 0));
        EXPECT_EQ (choice.sidechainPresent, c.sidechainPresent);
        EXPECT_EQ (choice.stereo, c.stereo);
        EXPECT_FALSE (choice.inPlace);
    }
}

TEST (CompressorKernels, DetectionHearsTheSidechainAloneOrTheMeanOfTheAudio)
{
    for (const bool sidechainOn : { false, true })
    {
        SCOPED_TRACE (sidechainOn);
        FeedforwardCompressor detector;
        detector.setThreshold (-20.0f);
        detector.setSidechainEnabled (sidechainOn);
        // One channel at -40 dB lies under the threshold, so the gain is exactly 1. This run also
        // prepares the detector and sets both times to 0, which the second run relies on.
        const auto quiet = settle (detector, 0.01f);
        ASSERT_EQ (quiet.gainOut, 1.0f);

        // Left and right cancel; the sidechain is loud.
        detector.reset();
        // The mean of 0.5 and -0.5 is 0, so detection on the audio finds nothing to reduce. The
        // sidechain at 1.0 is 20 dB over the threshold, and the default slope halves that to -10
        // dB, a gain of about 0.316.
        std::vector<float> left (64, 0.5f), right (64, -0.5f), sidechain (64, 1.0f), outL (64), outR (64), gain (64);
        const float* input[] { left.data(), right.data(), sidechain.data() };
        float* output[] { outL.data(), outR.data(), gain.data() };
        juce::dsp::AudioBlock<float> outputBlock (output, 3, 64);
        FeedforwardCompressorKernel::dispatch (detector,
                                               { juce::dsp::AudioBlock<const float> (input, 3, 64), outputBlock });
        if (sidechainOn)
        {
            EXPECT_LT (gain.back(), 0.5f);
            EXPECT_FLOAT_EQ (outL.back(), 0.5f * gain.back());
            EXPECT_FLOAT_EQ (outR.back(), -0.5f * gain.back());
        }
        else
        {
            EXPECT_EQ (gain.back(), 1.0f);
            EXPECT_EQ (outL.back(), 0.5f);
        }
    }
}

TEST (CompressorKernels, InPlaceEachGainOverwritesTheSidechainSampleItCameFrom)
{
    FeedforwardCompressor detector;
    detector.prepare ({ 48000.0, 64, 2 });
    // Only the attack needs to be 0: the sidechain never falls, so the release is not used.
    detector.setAttackTime (0.0f);
    detector.setSidechainEnabled (true);
    detector.setThreshold (-30.0f);
    std::vector<float> left (16, 0.5f), right (16, 0.5f), shared (16);
    // Rises from 1/16 to 1. The first sample is about -24 dB, already above the threshold of -30,
    // so the whole ramp is compressed.
    for (std::size_t i = 0; i < shared.size(); ++i)
        shared[i] = static_cast<float> (i + 1) / 16.0f;
    // The third buffer is the sidechain on the way in and the gain on the way out, so a kernel
    // must read each sample before it writes there.
    float* channels[] { left.data(), right.data(), shared.data() };
    juce::dsp::AudioBlock<float> block (channels, 3, 16);

    auto reference = detector;
    const auto choice = FeedforwardCompressorKernel::dispatch (detector, { block, block });
    EXPECT_TRUE (choice.inPlace);
    EXPECT_TRUE (choice.sidechainPresent);
    for (std::size_t i = 0; i < shared.size(); ++i)
    {
        // With attack 0 and a rising sidechain the envelope is the sample itself.
        const auto sample = static_cast<float> (i + 1) / 16.0f;
        // The sample is worked out again from its index, because the buffer holds the gain by now.
        const auto over = decibelsOf (sample) + 30.0f;
        EXPECT_FLOAT_EQ (shared[i], dsp::fastExp32 (-0.5f * over * dsp::decibelsToExponent)) << i;
        EXPECT_FLOAT_EQ (left[i], 0.5f * shared[i]) << i;
    }
    juce::ignoreUnused (reference);
}

TEST (CompressorKernels, AnEmptyBlockChangesNoState)
{
    FeedforwardCompressor detector;
    detector.prepare ({ 48000.0, 64, 1 });
    detector.envelope = 0.3f;
    detector.setDryGain (1.0f);
    // Null channels are enough for a length of 0; a kernel that touched a sample would read
    // through them.
    const float* input[] { nullptr };
    float* output[] { nullptr, nullptr };
    juce::dsp::AudioBlock<float> outputBlock (output, 2, 0);
    FeedforwardCompressorKernel::dispatch (detector, { juce::dsp::AudioBlock<const float> (input, 1, 0), outputBlock });
    EXPECT_EQ (detector.envelope, 0.3f);
    // The full ramp length at 48000 Hz, so not one step was taken.
    EXPECT_EQ (detector.dryGain.value.values[0].getRemainingSteps(), 239);
}

TEST (CompressorKernels, DryRampTakes239SamplesAt48000ThenAddsTheInputAtUnity)
{
    FeedforwardCompressor detector;
    detector.prepare ({ 48000.0, 256, 1 });
    // An input of 0.5 is about -6 dB, below this threshold, so the compressed part passes at unity
    // and the output is 0.5 plus the dry part.
    detector.setThreshold (0.0f);
    detector.setDryGain (1.0f);
    std::vector<float> in (256, 0.5f), out (256), gain (256);
    const float* input[] { in.data() };
    float* output[] { out.data(), gain.data() };
    juce::dsp::AudioBlock<float> outputBlock (output, 2, 256);
    const auto choice = FeedforwardCompressorKernel::dispatch (
        detector, { juce::dsp::AudioBlock<const float> (input, 1, 256), outputBlock });
    // The choice tells how the block began, while the detector's own state, checked last, tells
    // how it ended.
    EXPECT_TRUE (choice.dryGainRamp);
    EXPECT_LT (out[237], 1.0f);
    // Index 238 is the 239th sample, where the dry gain reaches 1 and the output 0.5 + 0.5; one
    // sample earlier it is still short of that.
    EXPECT_EQ (out[238], 1.0f);
    EXPECT_EQ (out[255], 1.0f);
    EXPECT_FALSE (detector.isDryGainRamping());
}
} // namespace
