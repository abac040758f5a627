/*
 * Checks the life of a graph from adding nodes to destroying them: the order a preparation gives,
 * how it fails, what a repeated one redoes, and how processing and resets reach the nodes. The
 * tests read the counters and last heard samples that the probes keep. A change to the nodes or
 * cables makes the next preparation a full one, which works everything out again; without a change
 * it is a quick one that keeps the order. Processing has an effect only after a preparation that
 * succeeded.
 */
#include "tests/engine/audio_graph_fixture.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>

namespace
{
using namespace tolvin;
using test::GraphFixture;
using test::ProbeNode;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Nodes in the order they are added, their audio cables, and the exact processing order expected.
struct OrderCase
{
    const char* description;
    std::vector<const char*> nodes;
    std::vector<std::pair<const char*, const char*>> cables; // audio, "from.audioOut" to "to.audioIn"
    std::vector<std::string> order;
};

void PrintTo (const OrderCase& c, std::ostream* os)
{
    *os << c.description;
}

class AudioGraphOrder : public ::testing::TestWithParam<OrderCase>
{
};

// Nodes without unprocessed sources wait on a stack, first pushed in order of name, and the top
// one runs next. The order of adding them has no influence.
TEST_P (AudioGraphOrder, ReadyNodesRunLastPushedFirst)
{
    const auto& c = GetParam();
    GraphFixture f;
    for (const auto* name : c.nodes)
        f.add (name).outputLayout = ChannelLayout::mono;
    for (const auto& [from, to] : c.cables)
        f.chain ({ { from, to } });

    ASSERT_TRUE (f.prepare());
    EXPECT_THAT (f.order(), ElementsAreArray (c.order));
}

// In "unconnected", "a", "b" and "c" are pushed by name and come off as "c", "b", "a". In
// "diamond", running "a" frees "b" and then "c", so "c" runs first and "d" waits for both. In
// "codepoint names" the sorted order is "B", "_", "a", with capitals before the underscore and
// small letters after it, and the run reverses it.
INSTANTIATE_TEST_SUITE_P (
    Cases, AudioGraphOrder,
    ::testing::Values (
        OrderCase { "unconnected", { "b", "a", "c" }, {}, { "c", "b", "a" } },
        OrderCase { "one cable", { "a", "b", "c" }, { { "a", "b" } }, { "c", "a", "b" } },
        OrderCase { "self cable forms no edge", { "a", "b", "c" }, { { "a", "a" } }, { "c", "b", "a" } },
        OrderCase { "chain against names", { "a", "b", "c" }, { { "c", "b" }, { "b", "a" } }, { "c", "b", "a" } },
        OrderCase { "diamond",
                    { "a", "b", "c", "d" },
                    { { "a", "b" }, { "a", "c" }, { "b", "d" }, { "c", "d" } },
                    { "a", "c", "b", "d" } },
        OrderCase { "codepoint names", { "B", "a", "_" }, {}, { "a", "_", "B" } }),
    [] (const auto& info) { return test::caseName (info.param.description); });

TEST (AudioGraphPrepare, ANodeWhoseOutputFollowsItsInputMayFeedItself)
{
    // Trying both layouts shows that the loop takes its channel count from the outside source and
    // not from a default.
    for (const auto sourceLayout : { ChannelLayout::mono, ChannelLayout::stereo })
    {
        GraphFixture f;
        f.add ("source", 0.5f).outputLayout = sourceLayout;
        auto& loop = f.add ("loop");
        f.chain ({ { "source", "loop" }, { "loop", "loop" } });

        ASSERT_TRUE (f.prepare());
        f.process();
        EXPECT_EQ (loop.heardChannels, getNumChannels (sourceLayout));
        // A cable to itself does not make the node run twice in a block.
        EXPECT_EQ (loop.blocks, 1);
    }
}

TEST (AudioGraphPrepare, ACycleFailsOnceAndStaysFailedUntilAChange)
{
    test::LuaLogCapture log;
    GraphFixture f;
    auto& a = f.add ("a");
    f.add ("b");
    f.chain ({ { "a", "b" }, { "b", "a" } });

    EXPECT_FALSE (f.prepare());
    EXPECT_FALSE (f.graph.isPrepared());
    EXPECT_THAT (log.texts(), ElementsAre ("Audio graph contains cycles!"));
    EXPECT_EQ (log.lines().front().level, spdlog::level::err);

    log.clear();
    // Nothing has changed since the failure, so the graph reports it again by its result but does
    // not log it again.
    EXPECT_FALSE (f.prepare());
    EXPECT_THAT (log.texts(), IsEmpty());
    f.process();
    EXPECT_EQ (a.blocks, 0);

    // An unconnected node is change enough for a new attempt, which meets the same cycle and logs
    // it once more.
    f.add ("c");
    EXPECT_FALSE (f.prepare());
    EXPECT_THAT (log.texts(), ElementsAre ("Audio graph contains cycles!"));
}

TEST (AudioGraphPrepare, AFailedPreparationDropsThePreviousStateAndItsWiring)
{
    GraphFixture f;
    f.add ("a", 1.0f);
    auto& b = f.add ("b");
    auto& c = f.add ("c");
    f.chain ({ { "a", "c" }, { "b", "c" } });
    ASSERT_TRUE (f.prepare());
    f.process();
    ASSERT_EQ (c.blocks, 1);

    // Closes a cycle, as "b" already feeds "c".
    f.chain ({ { "c", "b" } });
    EXPECT_FALSE (f.prepare());
    EXPECT_TRUE (f.order().empty());
    // The earlier order must not be run again, so the count stays at the one block processed
    // before the failure.
    f.process();
    EXPECT_EQ (c.blocks, 1);
    // Left wired, a later preparation would add every source a second time.
    EXPECT_THAT (c.audioIn.getSources(), IsEmpty());
    EXPECT_THAT (b.audioIn.getSources(), IsEmpty());
}

TEST (AudioGraphPrepare, EveryPreparationPreparesEveryNodeAndOnlyAFullOneRebuilds)
{
    GraphFixture f;
    auto& a = f.add ("a");
    auto& b = f.add ("b");
    f.chain ({ { "a", "b" } });

    ASSERT_TRUE (f.prepare());
    EXPECT_EQ (a.prepares, 2); // once to learn the latencies, once for good
    // Nothing changed, so this preparation is quick and adds one call per node, where a full one
    // adds two: 2, then 3, then 5 after the latency change.
    ASSERT_TRUE (f.prepare());
    EXPECT_EQ (a.prepares, 3);
    EXPECT_EQ (b.prepares, 3);

    a.setLatency (5); // a node notification asks for a full preparation
    ASSERT_TRUE (f.prepare());
    EXPECT_EQ (b.prepares, 5);
    EXPECT_EQ (b.inputLatency, 5);
}

TEST (AudioGraphPrepare, ANewMaximumBlockLengthReassignsEveryBuffer)
{
    GraphFixture f;
    auto& source = f.add ("source", 0.0f, 0, 1.0f);
    auto& sink = f.add ("sink");
    f.chain ({ { "source", "sink" } });
    ASSERT_TRUE (f.prepare (4));
    f.process (0, 4);
    // Kept for comparison only; it is not read through after the next preparation.
    const auto* before = source.audioOut.getWritePointer (0);

    ASSERT_TRUE (f.prepare (512));
    EXPECT_NE (source.audioOut.getWritePointer (0), before);
    // The ramp starts at time 100, so the sink's sample 15 is 100 + 15 = 115.
    f.process (100, 512); // would run past the old pool's end
    EXPECT_EQ (sink.heard[0][15], 115.0f);
    EXPECT_EQ (sink.initialises, 2);
}

// A node is told the latency of what reaches it, without its own: 0 for "a", 64 for "b", and 64 +
// 7 = 71 for the three nodes behind "b", one each by audio, modulation and events.
TEST (AudioGraphPrepare, LatencyAccumulatesAlongEveryKindOfEdge)
{
    GraphFixture f;
    f.add ("source");
    auto& a = f.add ("a", 0.0f, 64);
    auto& b = f.add ("b", 0.0f, 7);
    auto& c = f.add ("c");
    auto& m = f.add ("m");
    auto& e = f.add ("e");
    f.chain ({ { "source", "a" }, { "a", "b" }, { "b", "c" } });
    f.connect ("b.audioOut", "m.offset");
    f.connect ("b.eventsOut", "e.eventsIn");

    ASSERT_TRUE (f.prepare());

    EXPECT_EQ (a.inputLatency, 0);
    EXPECT_EQ (b.inputLatency, 64);
    EXPECT_EQ (c.inputLatency, 71);
    EXPECT_EQ (m.inputLatency, 71);
    EXPECT_EQ (e.inputLatency, 71);
}

TEST (AudioGraphPrepare, TheListenerHearsNodeChangesAndTheGraphGoesStale)
{
    // Declared before the fixture so that it outlives the graph that is given its address.
    struct Listener final : AudioGraph::Listener
    {
        void graphChanged() override { ++changes; }
        int changes = 0;
    } listener;

    GraphFixture f;
    auto& a = f.add ("a");
    f.graph.setListener (&listener);
    ASSERT_TRUE (f.prepare());

    a.setLatency (3);
    // Setting the same latency again is no change and makes no call.
    a.setLatency (3);
    EXPECT_EQ (listener.changes, 1);
    ASSERT_TRUE (f.prepare());
    // Two full preparations with two calls each, so the change notice also made the graph stale.
    EXPECT_EQ (a.prepares, 4);

    f.graph.setListener (nullptr);
    a.setLatency (4);
    EXPECT_EQ (listener.changes, 1);
}

TEST (AudioGraphPrepare, NonRealtimeModeReachesThePreparedNodes)
{
    GraphFixture f;
    auto& a = f.add ("a");

    f.graph.setNonRealtime (true);
    EXPECT_FALSE (a.nonRealtime.has_value()); // not prepared yet
    ASSERT_TRUE (f.prepare());
    EXPECT_EQ (a.nonRealtime, true);

    f.graph.setNonRealtime (false);
    EXPECT_EQ (a.nonRealtime, false);
    // Emptied so that another call would show, even one with the same value.
    a.nonRealtime.reset();
    f.graph.setNonRealtime (false);
    EXPECT_FALSE (a.nonRealtime.has_value()); // unchanged value: no call
}

// A node is initialised at the start of the first block after a preparation or a reset, not by the
// reset itself. The counts for "b" run 1, 2 and 3: first block, graph reset, own reset.
TEST (AudioGraphProcess, ResetsMakeNodesInitialiseAgain)
{
    GraphFixture f;
    auto& a = f.add ("a");
    auto& b = f.add ("b");
    ASSERT_TRUE (f.prepare());
    f.process();
    f.process();
    EXPECT_EQ (a.initialises, 1);

    f.graph.reset();
    f.process();
    EXPECT_EQ (a.initialises, 2);
    EXPECT_EQ (a.resets, 1);

    f.graph.resetNode (b);
    f.process();
    EXPECT_EQ (a.initialises, 2);
    EXPECT_EQ (b.initialises, 3);

    f.graph.softReset();
    EXPECT_EQ (a.softResets, 1);
    EXPECT_EQ (b.softResets, 1);
    // The two earlier resets are all that is counted, as a soft reset does not call the full one.
    EXPECT_EQ (b.resets, 2);
}

TEST (AudioGraphProcess, AnUnpreparedGraphDoesNothing)
{
    GraphFixture f;
    auto& a = f.add ("a");
    f.process();
    f.graph.reset();
    f.graph.softReset();

    EXPECT_EQ (a.blocks, 0);
    EXPECT_EQ (a.resets, 0);
    EXPECT_EQ (a.softResets, 0);
}

TEST (AudioGraphLifecycle, EventProducersAreListedInTheOrderTheyWereAdded)
{
    // The names are chosen so that the order of adding, "z" then "a", differs from the order by
    // name.
    AudioGraph graph;
    std::vector<AudioProcessorNode*> producers;
    for (const auto* name : { "z", "quiet", "a" })
    {
        const bool produces = juce::String (name) != "quiet";
        auto node = std::make_unique<ProbeNode> (0.0f, 0, 0.0f, produces);
        // The address is taken before the node is moved into the graph.
        if (produces)
            producers.push_back (node.get());
        graph.addNode (std::move (node), name);
    }

    EXPECT_EQ (graph.getEventProducers(), producers);
}

TEST (AudioGraphLifecycle, ClearDestroysEverythingAndStartsAfresh)
{
    // Declared before the fixture, as the probe counts into it until the graph destroys it.
    int live = 0;
    GraphFixture f;
    f.graph.addNode (std::make_unique<test::CountedProbe> (live), "counted");
    f.graph.addNode (std::make_unique<ProbeNode> (0.0f, 0, 0.0f, true), "producer");
    f.add ("slow", 0.0f, 8);
    f.add ("fast");
    f.add ("sink");
    f.chain ({ { "slow", "sink" }, { "fast", "sink" } });
    ASSERT_TRUE (f.prepare());
    // Five added nodes and the delay of 8 samples between "fast" and "sink".
    ASSERT_EQ (f.order().size(), 6u); // a delay node joined

    f.graph.clear();

    EXPECT_EQ (live, 0);
    EXPECT_FALSE (f.graph.isPrepared());
    EXPECT_THAT (f.graph.getEventProducers(), IsEmpty());
    EXPECT_FALSE (f.graph.findPort ("fast.audioOut").has_value());
    // The name is free again, which it would not be if the old node were still registered.
    EXPECT_TRUE (f.graph.addNode (std::make_unique<ProbeNode>(), "fast"));
    ASSERT_TRUE (f.prepare());
    EXPECT_THAT (f.order(), ElementsAre ("fast"));
}

TEST (AudioGraphLifecycle, TheGraphDestroysItsNodes)
{
    int live = 0;
    {
        AudioGraph graph;
        graph.addNode (std::make_unique<test::CountedProbe> (live), "a");
        graph.addNode (std::make_unique<test::CountedProbe> (live), "b");
        // Prepared first, so that destruction is tried with a processing order in place.
        ASSERT_TRUE (graph.prepare (48000.0, 16));
        EXPECT_EQ (live, 2);
    }
    EXPECT_EQ (live, 0);
}
} // namespace
