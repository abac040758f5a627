/*
 * Checks that preparing a graph takes pass-through nodes out of the processing order and cables
 * their sources straight to their destinations, without changing what those receive. Two ports can
 * be joined only once, so a junction stays where removing it would lose a duplicate signal. The
 * table of cases covers audio cables and prepares each graph twice, and the last two tests do the
 * same for junctions that lead into a parameter.
 */
#include "engine/channel_utility_nodes.h"
#include "tests/engine/audio_graph_fixture.h"

#include <gmock/gmock.h>

namespace
{
using namespace tolvin;
using test::GraphFixture;
using test::ProbeNode;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// Cables among "a", "b", "c" and the named junctions, with the order, the sources of "b" and the
// sum it must hear after preparation. A junction that is missing from the order was removed.
struct PassThroughCase
{
    const char* description;
    std::vector<const char*> passThroughs;
    std::vector<std::pair<const char*, const char*>> cables; // "x.audioOut" to "y.audioIn"
    std::vector<std::string> order;
    std::vector<std::string> sourcesOfB; // of b.audioIn
    float bHears;                        // a gives 1, c gives 10
};

void PrintTo (const PassThroughCase& c, std::ostream* os)
{
    *os << c.description;
}

class AudioGraphPassThroughs : public ::testing::TestWithParam<PassThroughCase>
{
};

TEST_P (AudioGraphPassThroughs, DestinationsReceiveWhatTheyReceivedThroughTheJunctions)
{
    const auto& c = GetParam();
    GraphFixture f;
    // The constants 1 and 10 make the sum at "b" readable: 12 is "a" heard twice and "c" once.
    f.add ("a", 1.0f);
    auto& b = f.add ("b");
    f.add ("c", 10.0f);
    for (const auto* name : c.passThroughs)
        f.addNode<PassThru> (name);
    for (const auto& [from, to] : c.cables)
        f.chain ({ { from, to } });

    // A second full preparation starts again from the pending topology, junctions included.
    auto order = c.order;
    // If the first preparation had altered the pending cables, the second would find other sources
    // or another sum.
    for (int preparation = 0; preparation < 2; ++preparation)
    {
        ASSERT_TRUE (f.prepare());
        f.process();

        EXPECT_THAT (f.order(), ElementsAreArray (order));
        EXPECT_THAT (f.sourcesOf (b.audioIn), UnorderedElementsAreArray (c.sourcesOfB));
        EXPECT_EQ (b.heard[0][0], c.bHears);

        if (preparation == 0)
        {
            // Adding a node forces the second preparation to be a full one. Ready nodes are taken
            // from the end of the name order, which puts "z" ahead of "c".
            f.add ("z");
            order.insert (order.begin(), "z"); // an unconnected newcomer runs first
        }
    }
}

// In "two in parallel", removing "p1" joins "a" to "b", so "p2" has to stay to carry the second
// copy: 1 + 1 = 2. In "a fork and a join", removing "p" and "q" also joins "a" to "b". Then "c" is
// moved from "r" to "b" directly, while "r" stays with "a" alone: 1 + 10 + 1 = 12. With "c" still
// feeding "r" as well, "b" would hear 22.
INSTANTIATE_TEST_SUITE_P (
    Cases, AudioGraphPassThroughs,
    ::testing::Values (
        PassThroughCase { "one", { "p" }, { { "a", "p" }, { "p", "b" } }, { "c", "a", "b" }, { "a.audioOut" }, 1.0f },
        PassThroughCase { "two in a row",
                          { "p1", "p2" },
                          { { "a", "p1" }, { "p1", "p2" }, { "p2", "b" } },
                          { "c", "a", "b" },
                          { "a.audioOut" },
                          1.0f },
        PassThroughCase { "two in a row named the other way",
                          { "p1", "p2" },
                          { { "a", "p2" }, { "p2", "p1" }, { "p1", "b" } },
                          { "c", "a", "b" },
                          { "a.audioOut" },
                          1.0f },
        PassThroughCase { "three in a row",
                          { "p1", "p2", "p3" },
                          { { "a", "p2" }, { "p2", "p3" }, { "p3", "p1" }, { "p1", "b" } },
                          { "c", "a", "b" },
                          { "a.audioOut" },
                          1.0f },
        PassThroughCase { "beside a direct cable",
                          { "p" },
                          { { "a", "p" }, { "p", "b" }, { "a", "b" } },
                          { "c", "a", "p", "b" },
                          { "a.audioOut", "p.audioOut" },
                          2.0f },
        PassThroughCase { "two in parallel",
                          { "p1", "p2" },
                          { { "a", "p1" }, { "p1", "b" }, { "a", "p2" }, { "p2", "b" } },
                          { "c", "a", "p2", "b" },
                          { "a.audioOut", "p2.audioOut" },
                          2.0f },
        PassThroughCase { "two sources",
                          { "p" },
                          { { "a", "p" }, { "c", "p" }, { "p", "b" } },
                          { "c", "a", "b" },
                          { "a.audioOut", "c.audioOut" },
                          11.0f },
        PassThroughCase { "a fork and a join",
                          { "p", "q", "r" },
                          { { "a", "p" }, { "p", "q" }, { "p", "r" }, { "q", "b" }, { "c", "r" }, { "r", "b" } },
                          { "c", "a", "r", "b" },
                          { "a.audioOut", "c.audioOut", "r.audioOut" },
                          12.0f },
        PassThroughCase { "no source", { "p" }, { { "p", "b" } }, { "c", "b", "a" }, {}, 0.0f },
        PassThroughCase { "feeding itself",
                          { "p" },
                          { { "a", "p" }, { "p", "p" }, { "p", "b" } },
                          { "c", "a", "b" },
                          { "a.audioOut" },
                          1.0f }),
    [] (const auto& info) { return test::caseName (info.param.description); });

// The cables into the junction are audio and the one out of it is modulation; the direct
// connections that replace them take the kind of the latter.
TEST (AudioGraphPassThroughs, AJunctionIntoAParameterBecomesModulationFromItsSources)
{
    GraphFixture f;
    f.add ("a", 1.0f);
    f.add ("c", 10.0f);
    auto& b = f.add ("b");
    auto& junction = f.addNode<PassThru> ("p");
    f.chain ({ { "a", "p" }, { "c", "p" } });
    f.connect ("p.audioOut", "b.offset");

    ASSERT_TRUE (f.prepare());
    f.process();

    EXPECT_THAT (f.sourcesOf (b.offset), UnorderedElementsAreArray ({ "a.audioOut", "c.audioOut" }));
    // The parameter's own value is 0, so the modulation sum 1 + 10 is all it reads.
    EXPECT_EQ (b.heardOffset, 11.0f);
    // Removal concerns the prepared order only: the graph still owns the junction and knows its
    // name.
    EXPECT_EQ (f.graph.getNodeName (junction), "p");
    EXPECT_EQ (f.findPrepared ("p"), nullptr);
}

// Here "a" already modulates the parameter directly, so the junction has to stay for the second
// copy, and its output must still reach the parameter as modulation: 1 + 1 = 2.
TEST (AudioGraphPassThroughs, AKeptJunctionIntoAParameterStaysAModulationConnection)
{
    GraphFixture f;
    f.add ("a", 1.0f);
    auto& b = f.add ("b");
    f.addNode<PassThru> ("p");
    f.chain ({ { "a", "p" } });
    f.connect ("p.audioOut", "b.offset");
    f.connect ("a.audioOut", "b.offset");

    ASSERT_TRUE (f.prepare());
    f.process();

    EXPECT_THAT (f.sourcesOf (b.offset), UnorderedElementsAreArray ({ "a.audioOut", "p.audioOut" }));
    EXPECT_EQ (b.heardOffset, 2.0f);
}
} // namespace
