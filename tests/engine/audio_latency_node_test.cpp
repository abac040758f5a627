/*
 * Feeds a numbered sample stream through a delay node and compares each output block with the
 * values that the delay should give. DelayFixture keeps the running stream time, so blocks of
 * different lengths join into one continuous stream, and delayedStream computes the expected
 * samples from absolute times. Tests take the start time before calling process, because process
 * moves it on. Silence, reset, a changed input layout and memory allocation are covered with the
 * same fixture.
 */
#include "engine/audio_latency_node.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

/** A delay node fed by one source that writes the stream 1, 2, 3 ... on its
    left channel and 1001, 1002, 1003 ... on its right. */
struct DelayFixture
{
    // The source is connected before prepare, because the node takes its channel layout from its
    // input at that point. Connecting it later needs another prepare, as the layout test below
    // does.
    DelayFixture (int latency, ChannelLayout sourceLayout) : node (latency), source (graph.addSource (sourceLayout))
    {
        graph.assignBuffers (node);
        node.getMainInput()->addSource (source);
        graph.prepare (node);
    }

    /** One block of the stream; silent: the source marks it silent instead. */
    void process (int numSamples, bool silent = false)
    {
        const auto context = graph.beginBlock (numSamples);
        // Numbering starts at 1, so a zero in the output can only come from the delay or from
        // silence, never from the first sample. At time 4 the next left sample is 5 and the right
        // one 1005.
        for (std::size_t c = 0; c < source.getNumChannels(); ++c)
            for (int s = 0; s < numSamples; ++s)
                source.getWritePointer (c)[s] = static_cast<float> (1000 * c) + static_cast<float> (time + s + 1);
        if (silent)
            source.setSilent();
        // Silent blocks advance the time too, so the numbering of later blocks still matches their
        // position in the stream.
        time += numSamples;
        node.processWithPorts (context);
    }

    /** What channel c of the stream gives at these times, delayed; silentFrom: the stream's silent times. */
    static std::vector<float> delayedStream (std::size_t c, int from, int numSamples, int delay,
                                             int silentFrom = std::numeric_limits<int>::max())
    {
        std::vector<float> samples;
        for (int t = from; t < from + numSamples; ++t)
        {
            // Times before the stream began and times from silentFrom on both give zero. With from
            // 4, four samples, delay 5 and silentFrom 4, the input times are -1, 0, 1 and 2, which
            // gives 0, 1, 2, 3 on the left channel.
            const auto inputTime = t - delay;
            const auto audible = inputTime >= 0 && inputTime < silentFrom;
            samples.push_back (audible ? static_cast<float> (1000 * c) + static_cast<float> (inputTime + 1) : 0.0f);
        }
        return samples;
    }

    AudioOutput& output() { return *node.getMainOutput(); }

    // Must stay declared before source, which refers to an output that the graph creates during
    // member initialisation.
    TestGraph graph;
    AudioLatencyNode node;
    AudioOutput& source;
    int time = 0;
};

struct StreamCase
{
    int latency;
    ChannelLayout layout;
    std::vector<int> blockLengths;
};

// The lengths cover blocks shorter than the delay, no delay at all, a block equal to the delay, an
// empty block in the middle of the stream and a single sample. With latency 100, the first audible
// sample falls in the third block, which covers times 64 to 113, at index 36.
const StreamCase streamCases[] = {
    { 3, ChannelLayout::stereo, { 2, 2, 2, 2, 2 } },
    { 3, ChannelLayout::mono, { 2, 2, 2, 2, 2 } },
    { 0, ChannelLayout::stereo, { 5, 64 } },
    { 64, ChannelLayout::stereo, { 64, 64, 64 } },
    { 100, ChannelLayout::mono, { 64, 0, 50, 64, 64 } },
    { 17, ChannelLayout::stereo, { 1, 64, 30, 9 } },
};

class AudioLatencyNodeDelays : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P (AudioLatencyNodeDelays, EveryChannelOfItsInputByItsLatency)
{
    const auto& c = GetParam();
    DelayFixture f (c.latency, c.layout);
    EXPECT_EQ (f.node.getLatency(), c.latency);
    ASSERT_EQ (f.output().getNumChannels(), getNumChannels (c.layout));

    for (const auto length : c.blockLengths)
    {
        const auto start = f.time;
        f.process (length);
        // Holds even for a block that contains nothing but zeros, such as the first two samples at
        // latency 3: the node does not flag its output as silent while it is still filling.
        EXPECT_FALSE (f.output().isSilent());
        for (std::size_t channel = 0; channel < f.output().getNumChannels(); ++channel)
            EXPECT_THAT (TestGraph::read (f.output(), channel),
                         ElementsAreArray (DelayFixture::delayedStream (channel, start, length, c.latency)))
                << "channel " << channel << " from " << start;
    }
}

// GoogleTest needs unique names made of letters, digits and underscores. The index keeps two cases
// with equal latency and layout apart; the first is latency3StereoCase0.
INSTANTIATE_TEST_SUITE_P (Cases, AudioLatencyNodeDelays, ::testing::ValuesIn (streamCases),
                          [] (const auto& info)
                          {
                              return "latency" + std::to_string (info.param.latency)
                                     + (info.param.layout == ChannelLayout::mono ? "Mono" : "Stereo") + "Case"
                                     + std::to_string (info.index);
                          });

TEST (AudioLatencyNode, SilentInputStillLetsTheDelayedTailOut)
{
    for (const auto layout : { ChannelLayout::mono, ChannelLayout::stereo })
    {
        DelayFixture f (5, layout);
        f.process (4);
        // These are the stream times at which the two silent blocks begin. The first gives 0, 1,
        // 2, 3 on the left channel and the second 4, 0, 0, 0, so one last sample still has to come
        // out two blocks after it went in.
        for (const auto start : { 4, 8 })
        {
            f.process (4, true);
            EXPECT_FALSE (f.output().isSilent());
            for (std::size_t c = 0; c < f.output().getNumChannels(); ++c)
                EXPECT_THAT (TestGraph::read (f.output(), c),
                             ElementsAreArray (DelayFixture::delayedStream (c, start, 4, 5, 4)))
                    << "channel " << c << " from " << start;
        }
    }
}

TEST (AudioLatencyNode, ResetAndPrepareForgetWhatCameBefore)
{
    for (const auto clearByPrepare : { false, true })
    {
        DelayFixture f (6, ChannelLayout::stereo);
        f.process (8);
        if (clearByPrepare)
            f.graph.prepare (f.node);
        else
            f.node.resetWithPorts();

        // Eight samples went in with a delay of 6, so 3 to 8 were still waiting. Had they
        // survived, this block would begin with them; instead it begins with six zeros, followed
        // by 9 and 10 from the new input.
        f.process (8);
        EXPECT_THAT (TestGraph::read (f.output(), 0), ElementsAre (0, 0, 0, 0, 0, 0, 9, 10))
            << (clearByPrepare ? "prepare" : "reset");
        EXPECT_THAT (TestGraph::read (f.output(), 1), ElementsAre (0, 0, 0, 0, 0, 0, 1009, 1010))
            << (clearByPrepare ? "prepare" : "reset");
    }
}

TEST (AudioLatencyNode, FollowsTheInputLayoutAtEveryPrepare)
{
    DelayFixture f (2, ChannelLayout::mono);
    ASSERT_EQ (f.output().getNumChannels(), 1u);

    // A second, stereo source makes the input stereo: both channels are delayed from then on.
    auto& stereo = f.graph.addSource (ChannelLayout::stereo);
    f.node.getMainInput()->addSource (stereo);
    f.graph.prepare (f.node);
    ASSERT_EQ (f.output().getNumChannels(), 2u);

    // The block is written by hand because the fixture's process fills only its own source. The
    // sources are summed before the delay: 1 + 10 gives 11 on the left and 1 + 100 gives 101 on
    // the right, both two samples late.
    const auto context = f.graph.beginBlock (3);
    TestGraph::write (f.source, 0, { 1, 2, 3 });
    TestGraph::write (stereo, 0, { 10, 20, 30 });
    TestGraph::write (stereo, 1, { 100, 200, 300 });
    f.node.processWithPorts (context);

    // The mono source feeds both channels of the stereo input.
    EXPECT_THAT (TestGraph::read (f.output(), 0), ElementsAre (0, 0, 11));
    EXPECT_THAT (TestGraph::read (f.output(), 1), ElementsAre (0, 0, 101));
}

// A negative latency is stored as 0, so getLatency reports the clamped value and the input passes
// straight through.
TEST (AudioLatencyNode, NegativeLatencyDelaysNothing)
{
    DelayFixture f (-4, ChannelLayout::mono);
    EXPECT_EQ (f.node.getLatency(), 0);
    f.process (3);
    EXPECT_THAT (TestGraph::read (f.output(), 0), ElementsAre (1, 2, 3));
}

TEST (AudioLatencyNode, PrepareResetAndProcessAllocateNothing)
{
    DelayFixture f (200, ChannelLayout::stereo);

    // Created after the fixture, whose construction may allocate freely. The four blocks make 256
    // samples, which is more than the latency of 200, so delayed samples also come out while
    // allocations are counted, and one block is silent.
    const test::ScopedRealtimeCallCounter allocations;
    for (int block = 0; block < 4; ++block)
        f.process (64, block == 2);
    f.node.resetWithPorts();
    f.graph.prepare (f.node);
    f.process (64);
    EXPECT_EQ (allocations.getAllocationCount(), 0u);
}
} // namespace
