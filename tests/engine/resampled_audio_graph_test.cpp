/*
 * Places a node that runs an inner graph at a scaled sample rate inside small outer graphs, and
 * checks its latency, audio and modulation transfer, notifications, resets and behaviour on
 * failure. Nodes are added first, then connected by paths that reach through the node to its
 * exposed inner ports, and the outer graph is prepared before blocks are processed. Probes and
 * recorders inside and outside then tell what arrived. Latencies are set in inner samples but must
 * be reported in whole outer ones.
 */
#include "tests/engine/resampler_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
using tolvin::test::PrintTo;

using namespace tolvin;
using namespace tolvin::test;

using Same = ScalingPolicy<1>;
using Double = ScalingPolicy<2>;
using Half = ScalingPolicy<1, 2>;

/** An impulse through rs (one inner probe p between the exposed ports) into the probe "out". */
struct ImpulseThrough : ResamplerFixture
{
    // Wires imp to rs.p to out and returns the resampling node, so that callers can query it or
    // add further connections before preparing. Each policy is a separate type, which is why the
    // choice is a template argument.
    template <typename Policy>
    AudioProcessorNode& build()
    {
        addNode<ImpulseNode> ("imp");
        auto& node =
            addResampler<Policy> ("rs", { innerNode ("p", "Probe"), exposure (ids::ExposeAudioInput, "p.audioIn"),
                                          exposure (ids::ExposeAudioOutput, "p.audioOut") });
        add ("out");
        connect ("imp.audioOut", "rs.p.audioIn");
        connect ("rs.p.audioOut", "out.audioIn");
        return node;
    }

    /** The index of the first non-zero sample "out" heard, over some blocks; -1 for none. */
    int findImpulse()
    {
        // Needs a prepared graph. Time moves on by one block per pass and nothing is reset here,
        // so a second call carries on with the nodes' present state and does not hear an impulse
        // that has already gone by.
        auto& out = *static_cast<ProbeNode*> (findPrepared ("out"));
        for (int b = 0; b < 4; ++b)
        {
            process (b * blockSize);
            for (int s = 0; s < blockSize; ++s)
                if (out.heard[0][static_cast<std::size_t> (s)] != 0.0f)
                    return b * blockSize + s;
        }
        return -1;
    }
};

// innerLatency counts samples at the inner rate and latency samples at the outer rate, so the two
// differ even for a policy without conversion delay.
struct LatencyCase
{
    const char* what;
    std::function<AudioProcessorNode&(ImpulseThrough&)> build;
    int innerLatency;
    int latency;
};

class ResamplerLatency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (ResamplerLatency, IsTheConversionsAndTheInnerGraphsInWholeOuterSamples)
{
    const auto& c = GetParam();
    ImpulseThrough fixture;
    auto& node = c.build (fixture);
    // The inner probe already exists once the node is built. Its latency is set before preparation
    // so that the first prepared state includes it.
    fixture.innerProbes["p"]->setLatency (c.innerLatency);
    ASSERT_TRUE (fixture.prepare());

    EXPECT_EQ (node.getLatency(), c.latency);
    // Where the impulse lands is compared only in the cases in which conversion alone accounts for
    // the latency.
    if (c.innerLatency == 0)
    {
        EXPECT_EQ (fixture.findImpulse(), c.latency) << "the impulse lands where the latency says";
    }
}

// Conversion and inner latency are added in inner samples first, then converted, and a remaining
// half goes up. At double rate 3 inner samples are 1.5 outer ones and give 2; one of conversion
// plus 4 inside makes 5, or 2.5, and gives 3. Rounding the two parts separately would also give 1
// + 2 = 3 there, but at half rate one inner sample simply lasts two outer ones.
INSTANTIATE_TEST_SUITE_P (
    Policies, ResamplerLatency,
    ::testing::Values (
        LatencyCase { "same rate", [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<Same>(); }, 0, 0 },
        LatencyCase { "same rate inner latency",
                      [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<Same>(); }, 5, 5 },
        LatencyCase { "double rate", [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<Double>(); }, 0,
                      0 },
        LatencyCase { "double rate odd inner latency",
                      [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<Double>(); }, 3, 2 },
        LatencyCase { "double rate half an outer sample of conversion",
                      [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<ScalingPolicy<2, 1, 1>>(); }, 0,
                      1 },
        LatencyCase { "double rate conversion and inner latency",
                      [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<ScalingPolicy<2, 1, 1>>(); }, 4,
                      3 },
        LatencyCase { "double rate three inner samples of conversion",
                      [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<ScalingPolicy<2, 1, 3>>(); }, 0,
                      2 },
        LatencyCase { "half rate", [] (ImpulseThrough& f) -> AudioProcessorNode& { return f.build<Half>(); }, 1, 2 }),
    NameFromWhat {});

TEST (ResampledAudioGraph, InnerGraphRunsOnBlocksOfTheInnerLengthWithoutTransport)
{
    ResamplerFixture fixture;
    fixture.add ("ramp", 0.0f, 0, 1.0f);
    fixture.addResampler<Double> ("rs", { innerNode ("p", "Probe"), innerNode ("r", "Recorder"),
                                          exposure (ids::ExposeAudioInput, "p.audioIn"),
                                          exposure (ids::ExposeModulationInput, "r.offset") });
    fixture.connect ("ramp.audioOut", "rs.p.audioIn");
    fixture.connect ("ramp.audioOut", "rs.r.offset");
    ASSERT_TRUE (fixture.prepare());

    // Ten outer samples at double rate make 20 inner ones, which must arrive as a single inner
    // block. The start time of 1000 makes the ramp values easy to tell from zeros.
    fixture.process (1000, 10);
    EXPECT_EQ (fixture.recorders["r"]->heard.size(), 20u);
    EXPECT_EQ (fixture.innerProbes["p"]->blocks, 1);
    // The inner probe hears the held ramp of the outer block: 1000, 1000, 1001, 1001 ...
    EXPECT_EQ (fixture.innerProbes["p"]->heard[0][0], 1000.0f);
    EXPECT_EQ (fixture.innerProbes["p"]->heard[0][3], 1001.0f);
}

struct ModulationCase
{
    const char* what;
    std::function<void (ResamplerFixture&)> addNode;
    int outerBlock;
    /** Inner samples checked, each with the ramp value (the outer time of the second block's sample) it must hold. */
    std::vector<std::pair<std::size_t, float>> expected;
};

class ModulationTransfer : public ::testing::TestWithParam<ModulationCase>
{
};

// Two blocks are needed because a delayed transfer begins with samples from the block before. The
// expected indices count from the start of the second inner block, and the ramp's value is the
// outer time, so each number tells which outer sample was kept.
TEST_P (ModulationTransfer, KeepsTheDelayedFirstAndLastSamplesOfTheOuterBlock)
{
    const auto& c = GetParam();
    ResamplerFixture fixture;
    fixture.add ("ramp", 0.0f, 0, 1.0f);
    c.addNode (fixture);
    fixture.connect ("ramp.audioOut", "rs.p.audioIn");
    fixture.connect ("ramp.audioOut", "rs.r.offset");
    ASSERT_TRUE (fixture.prepare (c.outerBlock));

    fixture.process (0, c.outerBlock);
    fixture.process (c.outerBlock, c.outerBlock);

    const auto& heard = fixture.recorders["r"]->heard;
    for (const auto& [index, value] : c.expected)
    {
        ASSERT_LT (index, heard.size());
        EXPECT_EQ (heard[index], value) << "inner sample " << index;
    }
}

// Feeds p as audio and r as modulation through separate exposed inputs. Its instances have the
// signature of ModulationCase::addNode, so the table can name them directly.
template <typename Policy>
void addModulated (ResamplerFixture& fixture)
{
    fixture.addResampler<Policy> ("rs", { innerNode ("p", "Probe"), innerNode ("r", "Recorder"),
                                          exposure (ids::ExposeAudioInput, "p.audioIn"),
                                          exposure (ids::ExposeModulationInput, "r.offset") });
}

// The second block of 16 covers times 16 to 31; one sample of delay makes that 15 to 30, copied
// one to one into inner samples 0 to 15, with 30 again at index 31. The second block of 64 covers
// 64 to 127; a delay of 16 makes that 48 to 111, of which the 32 inner samples keep 48 to 63 and
// 96 to 111.
INSTANTIATE_TEST_SUITE_P (
    Delays, ModulationTransfer,
    ::testing::Values (
        // No conversion latency: the first and the last outer sample at the inner block's ends.
        ModulationCase { "undelayed into a longer block", addModulated<Double>, 16, { { 0, 16.0f }, { 31, 31.0f } } },
        ModulationCase { "undelayed into a shorter block", addModulated<Half>, 16, { { 0, 16.0f }, { 7, 31.0f } } },
        // Two inner samples of conversion are one outer sample: the delayed block fills the start, its last
        // sample also the inner block's end.
        ModulationCase { "delayed into a longer block",
                         addModulated<ScalingPolicy<2, 1, 2>>,
                         16,
                         { { 0, 15.0f }, { 1, 16.0f }, { 15, 30.0f }, { 31, 30.0f } } },
        // Eight inner samples are 16 outer: the first half from the delayed block's start, the second from its end.
        ModulationCase { "delayed into a shorter block",
                         addModulated<ScalingPolicy<1, 2, 8>>,
                         64,
                         { { 0, 48.0f }, { 15, 63.0f }, { 16, 96.0f }, { 31, 111.0f } } }),
    NameFromWhat {});

TEST (ResamplerNode, LatencyDelayInFrontOfAnExposedInputIsHeard)
{
    ImpulseThrough fixture;
    fixture.addNode<ImpulseNode> ("imp");
    // p's output layout asks back through the stream to its outer source whenever the outer graph asks.
    auto& node = fixture.addResampler<Same> (
        "rs", { innerNode ("p", "Follower"), innerNode ("q", "Probe"), exposure (ids::ExposeAudioInput, "p.audioIn"),
                exposure (ids::ExposeAudioInput, "q.audioIn"), exposure (ids::ExposeAudioOutput, "p.audioOut") });
    fixture.add ("late", 0.0f, 3);
    fixture.add ("out");
    fixture.connect ("imp.audioOut", "rs.p.audioIn");
    fixture.connect ("late.audioOut", "rs.q.audioIn");
    fixture.connect ("rs.p.audioOut", "out.audioIn");
    ASSERT_TRUE (fixture.prepare());

    // The outer graph delays the impulse by 3 to meet "late"; the node must read the delayed signal.
    EXPECT_EQ (fixture.findImpulse(), 3);

    // A new full preparation replaces the delay node the stream read from.
    const auto streams = node.getResampledGraph().getInputStreams().size();
    // This connection changes the outer wiring but not the exposed ports, so the number of streams
    // has to stay as it was.
    fixture.connect ("late.audioOut", "out.audioIn");
    ASSERT_TRUE (fixture.prepare());
    EXPECT_EQ (node.getResampledGraph().getInputStreams().size(), streams)
        << "wiring again with the same shape adds no streams";
    EXPECT_EQ (fixture.findImpulse(), -1) << "the impulse was sent before";
}

TEST (ResamplerNode, InnerLatencyChangeIsReportedAsTheNodesOwn)
{
    // Declared ahead of the fixture, the listener is destroyed after the graph that was given its
    // address.
    struct CountingListener final : AudioGraph::Listener
    {
        void graphChanged() override { ++changes; }
        int changes = 0;
    } listener;

    ImpulseThrough fixture;
    auto& node = fixture.build<Double>();
    fixture.graph.setListener (&listener);
    ASSERT_TRUE (fixture.prepare());
    // Building and preparing may notify as well, so the count starts afresh just before the change
    // under test.
    listener.changes = 0;

    fixture.innerProbes["p"]->setLatency (6);
    EXPECT_EQ (listener.changes, 1);
    ASSERT_TRUE (fixture.prepare());
    // The new figure is read after preparing again: 6 inner samples at double rate are 3 outer
    // ones. The node downstream must not take them on as its own latency.
    EXPECT_EQ (node.getLatency(), 3);
    EXPECT_EQ (fixture.findPrepared ("out")->getLatency(), 0);
}

TEST (ResamplerNode, PassesResetsAndEventClearingToTheInnerNodes)
{
    ImpulseThrough fixture;
    auto& node = fixture.build<Double>();
    ASSERT_TRUE (fixture.prepare());
    auto& inner = *fixture.innerProbes["p"];
    // Preparation may already have reset the inner node, so the later check is relative to this
    // count.
    const auto resets = inner.resets;

    node.softReset();
    EXPECT_EQ (inner.softResets, 1);
    node.reset();
    EXPECT_EQ (inner.resets, resets + 1);
    EXPECT_TRUE (node.clearOutputEvents()) << "the outer graph keeps the node among its event producers";
    EXPECT_NE (std::find (fixture.graph.getEventProducers().begin(), fixture.graph.getEventProducers().end(), &node),
               fixture.graph.getEventProducers().end());
}

TEST (ResamplerNode, ProcessesWithoutAllocating)
{
    ResamplerFixture fixture;
    fixture.add ("ramp", 0.0f, 0, 1.0f);
    addModulated<ScalingPolicy<1, 2, 8>> (fixture);
    fixture.connect ("ramp.audioOut", "rs.p.audioIn");
    fixture.connect ("ramp.audioOut", "rs.r.offset");
    ASSERT_TRUE (fixture.prepare());

    // Counting starts after preparation, which is free to allocate. Several blocks are run so that
    // the delayed modulation path also works with samples carried over from earlier ones.
    ScopedRealtimeCallCounter allocations;
    for (int b = 0; b < 4; ++b)
        fixture.process (b * GraphFixture::blockSize);
    EXPECT_EQ (allocations.getAllocationCount(), 0u);
}
TEST (ResamplerNode, BlockWithoutInnerSamplesIsConvertedNotRepeated)
{
    ImpulseThrough fixture;
    fixture.add ("level", 2.0f);
    fixture.build<Half>();
    fixture.connect ("level.audioOut", "rs.p.audioIn");
    ASSERT_TRUE (fixture.prepare());
    auto& out = *static_cast<ProbeNode*> (fixture.findPrepared ("out"));

    fixture.process();
    // Index 4 lies beyond the start of the block, where the impulse wired up by build() arrives,
    // so only the constant level is seen.
    ASSERT_EQ (out.heard[0][4], 2.0f);
    const auto innerBlocks = fixture.innerProbes["p"]->blocks;

    // Half of one outer sample is no inner sample: the inner graph rests, the converters still run.
    fixture.process (GraphFixture::blockSize, 1);
    EXPECT_EQ (fixture.innerProbes["p"]->blocks, innerBlocks);
    EXPECT_FALSE (out.heardSilent);
    EXPECT_EQ (out.heard[0][0], 0.0f) << "what the test converter holds, not the previous block";
}

TEST (ResamplerNode, InnerGraphThatCannotBePreparedLeavesTheOutputsSilent)
{
    ImpulseThrough fixture;
    fixture.addNode<ImpulseNode> ("imp");
    // The two inner cables make p and q feed each other, so no processing order exists for the
    // inner graph.
    fixture.addResampler<Double> (
        "rs", { innerNode ("p", "Probe"), innerNode ("q", "Probe"), innerCable ("p.audioOut", "q.audioIn"),
                innerCable ("q.audioOut", "p.audioIn"), exposure (ids::ExposeAudioOutput, "p.audioOut") });
    fixture.add ("out", 0.0f);
    fixture.connect ("rs.p.audioOut", "out.audioIn");
    // The outer graph still prepares: the failure stays inside the node, which then has to deliver
    // silence instead of stale or undefined samples.
    ASSERT_TRUE (fixture.prepare());

    fixture.process();
    EXPECT_TRUE (static_cast<ProbeNode*> (fixture.findPrepared ("out"))->heardSilent);
    EXPECT_TRUE (fixture.log.contains ("Audio graph contains cycles!"));
}
} // namespace
