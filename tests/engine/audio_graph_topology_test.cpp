/*
 * Exercises the graph's naming, port lookup and connection rules before any audio output matters.
 * Nodes are added under dotted names, ports are found by a path made of node name, dot and port
 * name, and connections are made between such paths. The naming and lookup rules run from case
 * tables, while the connection tests build a small graph with GraphFixture and call prepare only
 * where the kind of preparation is what is being measured.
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
using ::testing::IsEmpty;

// The two names are added in the order of the fields, so a pair that must clash either way round
// appears twice in the table, once in each order.
struct NameCase
{
    const char* existing;
    const char* added;
    bool accepted;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of NameCase. A failing case then prints as "fx" then "fx.eq" instead of raw bytes.
void PrintTo (const NameCase& c, std::ostream* os)
{
    *os << '"' << c.existing << "\" then \"" << c.added << '"';
}

class AudioGraphNames : public ::testing::TestWithParam<NameCase>
{
};

// Two names clash when they are equal or when one continues the other after a dot, since a path
// such as fx.eq.x could then be split at more than one node. A shared beginning without the dot is
// harmless: "fx" and "fxeq" are both accepted.
TEST_P (AudioGraphNames, ClashingNamesAreRefusedAndTheNodeDestroyed)
{
    const auto& c = GetParam();
    test::LuaLogCapture log;
    AudioGraph graph;
    ASSERT_TRUE (graph.addNode (std::make_unique<ProbeNode>(), c.existing));

    int live = 0;
    // Ownership moves into the call, so a refusal has to destroy the node before returning. The
    // count read right afterwards is 0 for a refused node and 1 for one the graph now owns.
    const bool accepted = graph.addNode (std::make_unique<test::CountedProbe> (live), c.added);

    EXPECT_EQ (accepted, c.accepted);
    EXPECT_EQ (live, c.accepted ? 1 : 0);
    // A refusal logs exactly one message, with the new name first and the existing one second. For
    // "fx.eq" then "fx" it names fx as the node that cannot be created.
    if (c.accepted)
        EXPECT_THAT (log.texts(), IsEmpty());
    else
        EXPECT_THAT (log.texts(), ElementsAre (std::string ("Node with name ") + c.added
                                               + " cannot be created because a node with the name " + c.existing
                                               + " already exists"));
}

INSTANTIATE_TEST_SUITE_P (Cases, AudioGraphNames,
                          ::testing::Values (NameCase { "fx", "fx", false }, NameCase { "fx.eq", "fx", false },
                                             NameCase { "fx", "fx.eq", false }, NameCase { "fx", "fx.eq.lo", false },
                                             NameCase { "fx", "fxeq", true }, NameCase { "fxeq", "fx", true },
                                             NameCase { "fx.eq", "fx.e", true }, NameCase { "fx", "Fx", true },
                                             NameCase { "", "", true }, NameCase { "", "a", true }));

TEST (AudioGraphNames, ASecondNodeUnderTheEmptyNameIsOwnedButNeverProcessed)
{
    GraphFixture f;
    auto& first = f.add ("");
    auto& second = f.add ("");

    ASSERT_TRUE (f.prepare());
    f.process();

    // The sum is checked because the test leaves open which of the two nodes runs. One block was
    // processed, so a total of 2 would mean both were in the processing order.
    EXPECT_EQ (first.blocks + second.blocks, 1);
    EXPECT_EQ (f.graph.getProcessingOrder().size(), 1u);
    // A node that was never added also gives an empty name, so an empty result alone does not tell
    // it from a node stored under "".
    const ProbeNode outsider;
    EXPECT_TRUE (f.graph.getNodeName (outsider).isEmpty());
}

struct PortCase
{
    const char* path;
    const char* node; // null: not found
    const char* port;
};

void PrintTo (const PortCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

class AudioGraphFindPort : public ::testing::TestWithParam<PortCase>
{
};

// Node names may contain dots themselves, so one split is not enough. "fx2.eq.eventsOut" fails at
// the first dot, where no node "fx2" exists, and succeeds at the second with node "fx2.eq" and
// port "eventsOut".
TEST_P (AudioGraphFindPort, TriesEveryDotAsTheEndOfTheNodeName)
{
    const auto& c = GetParam();
    GraphFixture f;
    f.add ("a.b");
    f.add ("fx");
    f.add ("fx2.eq");

    const auto found = f.graph.findPort (c.path);

    ASSERT_EQ (found.has_value(), c.node != nullptr);
    if (! found)
        return;
    EXPECT_EQ (found->path, c.path);
    EXPECT_EQ (f.graph.getNodeName (*found->node), c.node);
    EXPECT_EQ (found->port->getName().toString(), c.port);
}

// The misses cover a path without a dot, a node name that is only the beginning of "a.b", an
// unknown port, a port in the wrong case, a path that goes on after a valid port, and the empty
// path.
INSTANTIATE_TEST_SUITE_P (
    Cases, AudioGraphFindPort,
    ::testing::Values (PortCase { "a.b.audioIn", "a.b", "audioIn" }, PortCase { "fx.offset", "fx", "offset" },
                       PortCase { "fx2.eq.eventsOut", "fx2.eq", "eventsOut" }, PortCase { "fx", nullptr, nullptr },
                       PortCase { "a.audioIn", nullptr, nullptr }, PortCase { "fx.nothing", nullptr, nullptr },
                       PortCase { "fx.audioin", nullptr, nullptr }, PortCase { "fx.audioIn.x", nullptr, nullptr },
                       PortCase { "", nullptr, nullptr }));

TEST (AudioGraphConnections, AnEqualConnectionIsRefusedButStillAsksForAFullPreparation)
{
    GraphFixture f;
    f.add ("a");
    auto& b = f.add ("b");
    ASSERT_TRUE (f.connect ("a.audioOut", "b.audioIn"));
    ASSERT_TRUE (f.prepare());
    // The baseline is taken after the first preparation, so the difference below counts only what
    // the second one does.
    const auto preparesAfterFull = b.prepares;

    EXPECT_FALSE (f.connect ("a.audioOut", "b.audioIn"));
    EXPECT_FALSE (f.connect ("a.audioOut", "b.audioIn"));
    ASSERT_TRUE (f.prepare());

    // A full preparation prepares every node twice (latencies first), a quick one once.
    EXPECT_EQ (b.prepares - preparesAfterFull, 2);
    EXPECT_THAT (f.sourcesOf (b.audioIn), ElementsAre ("a.audioOut"));
}

// The same source may feed both an audio input and the offset input of one node, and only an exact
// repeat within a kind is refused. The link from b back to a closes a loop, which connect accepts;
// this test never prepares the graph.
TEST (AudioGraphConnections, EachKindKeepsItsOwnSet)
{
    GraphFixture f;
    f.add ("a");
    f.add ("b");

    EXPECT_TRUE (f.connect ("a.audioOut", "b.audioIn"));
    EXPECT_TRUE (f.connect ("a.audioOut", "b.offset"));
    EXPECT_TRUE (f.connect ("a.eventsOut", "b.eventsIn"));
    EXPECT_TRUE (f.connect ("b.audioOut", "a.audioIn"));
    EXPECT_FALSE (f.connect ("a.audioOut", "b.offset"));
    EXPECT_FALSE (f.connect ("a.eventsOut", "b.eventsIn"));
}

TEST (AudioGraphConnections, AnEventsInputKnowsItsPendingConnection)
{
    GraphFixture f;
    f.add ("a");
    f.add ("b");
    f.add ("c");
    const auto bInput = *f.graph.findPort ("b.eventsIn");

    EXPECT_FALSE (f.graph.hasEventsConnectionInto (bInput));
    // Neither connection ends at b.eventsIn: one goes to another node and the other merely starts
    // at b. Both must leave the answer false, and no prepare is needed before the third one turns
    // it true.
    f.connect ("a.eventsOut", "c.eventsIn");
    f.connect ("b.eventsOut", "a.eventsIn");
    EXPECT_FALSE (f.graph.hasEventsConnectionInto (bInput));
    f.connect ("c.eventsOut", "b.eventsIn");
    EXPECT_TRUE (f.graph.hasEventsConnectionInto (bInput));
    EXPECT_FALSE (f.graph.hasEventsConnectionInto (*f.graph.findPort ("b.audioIn")));
}

TEST (AudioGraphConnections, ConnectionsFromOnePortAreOrderedByDestinationAndOthersBySource)
{
    GraphFixture f;
    for (const auto* name : { "s", "t", "x", "y" })
        f.add (name);
    const auto ref = [&] (const char* path) { return *f.graph.findPort (path); };
    const AudioGraph::ConnectionOrder less;
    const AudioGraph::Connection sx { ref ("s.audioOut"), ref ("x.audioIn") };
    const AudioGraph::Connection sy { ref ("s.audioOut"), ref ("y.audioIn") };
    const AudioGraph::Connection tx { ref ("t.audioOut"), ref ("x.audioIn") };
    const AudioGraph::Connection sEventsX { ref ("s.eventsOut"), ref ("x.eventsIn") };

    // The source path is compared first and the destination only breaks ties. That is why sy comes
    // before tx although y sorts after x. An element must not be less than itself, as a strict
    // ordering for sorted containers requires.
    EXPECT_TRUE (less (sx, sy));
    EXPECT_FALSE (less (sy, sx));
    EXPECT_FALSE (less (sx, sx));
    EXPECT_TRUE (less (sy, tx));
    EXPECT_TRUE (less (sx, sEventsX)); // "s.audioOut" before "s.eventsOut"
}
} // namespace
