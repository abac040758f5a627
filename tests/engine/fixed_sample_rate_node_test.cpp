#include "engine/fixed_sample_rate_node.h"
#include "tests/engine/rate_change_fixture.h"
#include "tests/support/case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <set>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Fixture = test::SubGraphFixture<FixedSampleRate>;

DataTree fixedRate (double rate)
{
    return test::numberParameter (ids::sampleRate, rate);
}

/** An impulse through an inner delay at a fixed rate: the reported latency,
    and how much later the peak lands where a Butterworth low-pass runs in
    front of the converter that lowers the rate (its group delay). */
struct ImpulseCase
{
    const char* what;
    double outerRate, fixedRate;
    int innerDelay;
    int latency;
    int peakOffset;
};

const ImpulseCase impulseCases[] = {
    { "44100 to 48000 Hz", 44100.0, 48000.0, 0, 31, 1 },
    { "48000 to 44100 Hz", 48000.0, 44100.0, 0, 34, 1 },
    { "48000 to 96000 Hz", 48000.0, 96000.0, 0, 24, 2 },
    { "96000 to 48000 Hz", 96000.0, 48000.0, 0, 48, 4 },
    { "44100 to 96000 Hz", 44100.0, 96000.0, 0, 24, 2 },
    { "96000 to 44100 Hz", 96000.0, 44100.0, 0, 51, 4 },
    { "44100 to 48000 Hz behind 10 inner samples", 44100.0, 48000.0, 10, 40, 1 },
    { "48000 to 44100 Hz behind 10 inner samples", 48000.0, 44100.0, 10, 45, 1 },
    { "unchanged rate", 48000.0, 48000.0, 0, 0, 0 },
    { "unchanged rate behind 7 inner samples", 48000.0, 48000.0, 7, 7, 0 },
};

class FixedSampleRateImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P (FixedSampleRateImpulse, LatencyIsTheWholeDelayAndThePeakLandsThere)
{
    const auto& c = GetParam();
    Fixture f (test::delayChain (c.innerDelay, { fixedRate (c.fixedRate) }));
    const auto& out = f.render (c.outerRate, 128, 1000, { 128 });

    EXPECT_EQ (f.node->getLatency(), c.latency);
    const auto peak = f.expectPeaksAt (static_cast<std::size_t> (c.latency + c.peakOffset));
    if (c.outerRate == c.fixedRate)
        EXPECT_EQ (out[peak], 1.0f);
    else
        EXPECT_GT (out[peak], 0.35f);
    EXPECT_THAT (f.log.texts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P (Cases, FixedSampleRateImpulse, ::testing::ValuesIn (impulseCases), test::NameFromWhat {});

/** Outer blocks into the inner graph: how long the inner blocks are and how
    many fixed samples a run of outer blocks gives in all. */
struct BlockCase
{
    const char* what;
    double outerRate, fixedRate;
    int outerBlockSize, numBlocks;
    int innerMaxBlockSize;
    std::set<int> innerLengths;
    int innerSamples;
};

const BlockCase blockCases[] = {
    { "48000 to 44100 Hz", 48000.0, 44100.0, 128, 100, 118, { 117, 118 }, 11760 },
    { "44100 to 48000 Hz", 44100.0, 48000.0, 128, 100, 140, { 139, 140 }, 13932 },
    { "48000 to 96000 Hz", 48000.0, 96000.0, 128, 100, 256, { 256 }, 25600 },
    { "unchanged rate", 48000.0, 48000.0, 128, 100, 128, { 128 }, 12800 },
    // A block times the fixed rate passes 2^32.
    { "48000 to 384000 Hz in blocks of 16384", 48000.0, 384000.0, 16384, 2, 131072, { 131072 }, 262144 },
};

class FixedSampleRateBlocks : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P (FixedSampleRateBlocks, InnerBlocksCarryTheFixedSamplesThatFallDue)
{
    const auto& c = GetParam();
    Fixture f (test::delayChain (0, { fixedRate (c.fixedRate) }));
    f.render (c.outerRate, c.outerBlockSize, static_cast<std::size_t> (c.numBlocks * c.outerBlockSize),
              { c.outerBlockSize });

    EXPECT_EQ (f.probe->preparedRate, c.fixedRate);
    EXPECT_EQ (f.probe->preparedBlockSize, c.innerMaxBlockSize);
    const auto& lengths = f.probe->blockLengths;
    EXPECT_EQ (std::set<int> (lengths.begin(), lengths.end()), c.innerLengths);
    EXPECT_EQ (std::accumulate (lengths.begin(), lengths.end(), 0), c.innerSamples);
}

INSTANTIATE_TEST_SUITE_P (Cases, FixedSampleRateBlocks, ::testing::ValuesIn (blockCases), test::NameFromWhat {});

TEST (FixedSampleRate, RateIsTheParameterInSinglePrecisionWithinOneHertzTo384Kilohertz)
{
    const std::pair<DataTree, double> cases[] = {
        { DataTree(), 48000.0 },
        { fixedRate (44100.1), 44100.1015625 },
        { fixedRate (500000.0), 384000.0 },
        { fixedRate (0.0), 1.0 },
    };
    for (const auto& [parameter, innerRate] : cases)
    {
        Fixture f (test::delayChain (0, { parameter }));
        f.render (44100.0, 128, 128, { 128 });
        EXPECT_EQ (f.probe->preparedRate, innerRate) << parameter.getProperty (ids::value).toString();
    }
}

// The outputs are the same stream whatever the outer blocks, one sample
// long or the longest, including blocks in which no fixed sample falls due.
TEST (FixedSampleRate, OutputDoesNotDependOnTheBlockLengths)
{
    for (const auto& [outerRate, innerRate] : { std::pair { 48000.0, 44100.0 }, std::pair { 44100.0, 96000.0 } })
    {
        Fixture f (test::delayChain (3, { fixedRate (innerRate) }));
        SCOPED_TRACE (outerRate);
        f.expectOutputIndependentOfBlockLengths (outerRate);
    }
}

// A node that cannot run says so once, however often it is prepared, and
// its outputs are flagged silent from then on; its inner graph never runs.
TEST (FixedSampleRate, WithoutACabledFirstExposedAudioInputTheNodeStaysSilent)
{
    const std::pair<bool, const char*> cases[] = {
        { true, "sub must have at least one exposed audio input connection." },
        { false, "sub must have at least one exposed audio input." },
    };
    for (const auto& [exposesInput, message] : cases)
    {
        auto children = test::delayChain (0, { fixedRate (44100.0) });
        if (! exposesInput)
            children.erase (std::find_if (children.begin(), children.end(),
                                          [] (const DataTree& child)
                                          { return child.getType() == ids::ExposeAudioInput; }));
        Fixture f (children, "", "probe.audioOut");
        f.render (48000.0, 128, 256, { 128 });
        f.render (48000.0, 64, 256, { 64 });

        EXPECT_THAT (f.log.texts(), ElementsAre (message));
        EXPECT_THAT (f.probe->blockLengths, IsEmpty());
        EXPECT_TRUE (f.node->getMainOutput()->isSilent());
    }
}

// An exposed input cabled outside that names no inner audio input gives no
// stream, so no block length: the inner graph rests and the outputs are silence.
TEST (FixedSampleRate, WithoutAnInputStreamTheOutputsAreSilence)
{
    for (const double outerRate : { 44100.0, 48000.0 })
    {
        Fixture f ({ test::innerNode ("probe", "Constant"), test::exposure (ids::ExposeAudioInput, "missing.audioIn"),
                     test::exposure (ids::ExposeAudioOutput, "probe.audioOut"), fixedRate (48000.0) },
                   "missing.audioIn");
        const auto& out = f.render (outerRate, 128, 512, { 128 });
        EXPECT_THAT (out, ::testing::Each (0.0f)) << outerRate;
        EXPECT_THAT (f.probe->blockLengths, IsEmpty());
    }
}

// An output converter handed no inner samples writes silence over whatever
// the outer block held, at an unchanged rate as at another.
TEST (FixedSampleRatePolicy, OutputWithoutInnerSamplesIsSilence)
{
    for (const double outerRate : { 44100.0, 48000.0 })
    {
        FixedSampleRatePolicy policy;
        const auto setup = policy.prepare (outerRate, 128, 0);
        const auto output = policy.makeOutputConverter();
        output->prepare (setup, 2);
        output->setExtraDelay (0.0);

        juce::AudioBuffer<float> outer (2, 128), inner (2, 128);
        inner.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (outer.getWritePointer (c), 5.0f, 128);
        output->process (juce::dsp::AudioBlock<const float> (inner).getSubBlock (0, 0),
                         juce::dsp::AudioBlock<float> (outer));

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (juce::FloatVectorOperations::findMaximum (outer.getReadPointer (c), 128), 0.0f) << outerRate;
    }
}
} // namespace
