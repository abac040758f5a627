#include "engine/oversampler_node.h"
#include "foundation/logging.h"
#include "tests/engine/rate_change_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using ::testing::Each;
using ::testing::IsEmpty;
using Fixture = test::SubGraphFixture<Oversampler>;

DataTree stages (int numStages)
{
    return test::numberParameter (ids::numStages, numStages);
}

/** An impulse through an inner delay at 2^numStages times the outer rate. */
struct ImpulseCase
{
    const char* what;
    double rate;
    int numStages;
    int innerDelay;
    int latency;
};

// At 44.1 kHz the chains delay by 28, 67, 142 and 292 samples at the highest
// rate for 1 to 4 stages, each way: 28, 33.5, 35.5 and 36.5 outer samples
// both ways, rounded up.
const ImpulseCase impulseCases[] = {
    { "44100 Hz 0 stages", 44100.0, 0, 0, 0 },
    { "44100 Hz 1 stage", 44100.0, 1, 0, 28 },
    { "44100 Hz 2 stages", 44100.0, 2, 0, 34 },
    { "44100 Hz 3 stages", 44100.0, 3, 0, 36 },
    { "44100 Hz 4 stages", 44100.0, 4, 0, 37 },
    { "44100 Hz 5 stages", 44100.0, 5, 0, 37 },
    { "48000 Hz 0 stages", 48000.0, 0, 0, 0 },
    { "48000 Hz 1 stage", 48000.0, 1, 0, 22 },
    { "48000 Hz 2 stages", 48000.0, 2, 0, 27 },
    { "48000 Hz 3 stages", 48000.0, 3, 0, 29 },
    { "48000 Hz 4 stages", 48000.0, 4, 0, 30 },
    { "48000 Hz 5 stages", 48000.0, 5, 0, 31 },
    { "96000 Hz 3 stages", 96000.0, 3, 0, 16 },
    { "0 stages behind 3 inner samples", 48000.0, 0, 3, 3 },
    { "1 stage behind 3 inner samples", 48000.0, 1, 3, 24 },
    { "2 stages behind 3 inner samples", 44100.0, 2, 3, 35 },
    { "5 stages behind 3 inner samples", 44100.0, 5, 3, 38 },
};

class OversamplerImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};

// The reported latency is where the impulse lands: the chains' delays and
// the inner graph's are made whole by a delay at the highest rate.
TEST_P (OversamplerImpulse, LatencyIsWhereThePeakLands)
{
    const auto& c = GetParam();
    Fixture f (test::delayChain (c.innerDelay, { stages (c.numStages) }));
    const auto& out = f.render (c.rate, 128, 600, { 128 });

    EXPECT_EQ (f.node->getLatency(), c.latency);
    const auto peak = f.expectPeaksAt (static_cast<std::size_t> (c.latency));
    // The response is symmetric about its peak.
    if (c.numStages > 0)
    {
        EXPECT_GT (out[peak], 0.85f);
        EXPECT_NEAR (out[peak - 1], out[peak + 1], 1e-6f);
    }
    else
    {
        EXPECT_EQ (out[peak], 1.0f);
    }
    EXPECT_THAT (f.log.texts(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P (Cases, OversamplerImpulse, ::testing::ValuesIn (impulseCases), test::NameFromWhat {});

TEST (Oversampler, InnerGraphRunsAtTwoToTheStagesTimesTheRateAndBlockLength)
{
    for (int numStages = 0; numStages <= 5; ++numStages)
    {
        Fixture f (test::delayChain (0, { stages (numStages) }));
        f.render (48000.0, 128, 256, { 128 });

        const auto factor = 1 << numStages;
        EXPECT_EQ (f.probe->preparedRate, 48000.0 * factor) << numStages;
        EXPECT_EQ (f.probe->preparedBlockSize, 128 * factor) << numStages;
        EXPECT_THAT (f.probe->blockLengths, Each (128 * factor)) << numStages;
    }
}

// Nested rate changes multiply the rate and the block length: past the limits
// the inner graph is never prepared, so nothing overflows or fills the memory.
TEST (Oversampler, AnInnerGraphPastTheLimitsStaysUnpreparedAndSilent)
{
    struct Case
    {
        double outerRate;
        int outerBlockSize;
        bool prepared;
    };
    for (const auto& c : { Case { 48000.0, ResampledAudioGraph::maxInnerBlockSize / 32, true },
                           Case { 48000.0, ResampledAudioGraph::maxInnerBlockSize / 32 + 1, false },
                           Case { ResampledAudioGraph::maxInnerRate / 32, 64, true },
                           Case { ResampledAudioGraph::maxInnerRate / 16, 64, false } })
    {
        const test::LogCapture log (getGeneralLogger());
        Fixture f (test::delayChain (0, { stages (5) }));
        const auto& out = f.render (c.outerRate, c.outerBlockSize, 64, { 64 });
        EXPECT_EQ (f.probe->preparedBlockSize > 0, c.prepared) << c.outerRate << " " << c.outerBlockSize;
        EXPECT_EQ (log.contains ("Rate change: an inner graph at "), ! c.prepared);
        if (! c.prepared)
        {
            EXPECT_THAT (out, Each (0.0f));
        }
    }
}

TEST (Oversampler, StagesAreTheParameterFrom0To5Default1)
{
    const std::pair<DataTree, double> cases[] = {
        { DataTree(), 96000.0 },
        { stages (9), 48000.0 * 32 },
        { stages (-1), 48000.0 },
    };
    for (const auto& [parameter, innerRate] : cases)
    {
        Fixture f (test::delayChain (0, { parameter }));
        f.render (48000.0, 128, 128, { 128 });
        EXPECT_EQ (f.probe->preparedRate, innerRate) << parameter.getProperty (ids::value).toString();
    }
}

// Blocks of one outer sample and blocks of odd lengths give the stream of
// whole blocks: the way down carries the odd phase of every stage across
// blocks, the way up its chunks.
TEST (Oversampler, OutputDoesNotDependOnTheBlockLengths)
{
    for (const int numStages : { 1, 3, 5 })
    {
        Fixture f (test::delayChain (3, { stages (numStages) }));
        SCOPED_TRACE (numStages);
        f.expectOutputIndependentOfBlockLengths (48000.0);
    }
}
} // namespace
