/*
 * Runs an audio graph through an adapter that presents it as named input, output and event buses.
 * Each test builds the adapter over a graph of its own. The first two read back the aliases and
 * nodes it made, and the parameterised one gives it bus names that clash with nodes already in the
 * graph. The last sends samples through, in a fixed order: cables built from the aliases, a
 * preparation, blocks attached to both ends, then processing.
 */
#include "engine/audio_graph_io.h"
#include "foundation/identifiers.h"
#include "tests/support/log_capture.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::Pair;

using Bus = AudioBusLayout::Bus;
constexpr int stereo = static_cast<int> (ChannelLayout::stereo);
constexpr int mono = static_cast<int> (ChannelLayout::mono);

// The ends may be bare bus names such as "in"; they are resolved later, when buildCables hands the
// adapter's aliases to the build.
DataTree cable (const juce::String& from, const juce::String& to)
{
    DataTree tree (ids::Cable);
    tree.setProperty (ids::from, from, nullptr);
    tree.setProperty (ids::to, to, nullptr);
    return tree;
}

/** Builds cables between the buses of an adapter through its aliases. */
void buildCables (AudioGraphIO& io, std::initializer_list<DataTree> cables)
{
    DataTree tree (ids::AudioGraph);
    for (const auto& child : cables)
        tree.addChild (child, -1, nullptr);
    // With the aliases, a cable from "in" to "out" joins "in.audioOut" to "__TerminalNode.out".
    AudioGraph::build (*io.getGraph(), tree, {}, {}, io.getAliases(), {});
}

TEST (AudioGraphIO, AddsANodePerBusAndAliasesTheBusNames)
{
    AudioGraph graph;
    AudioGraphIO io (&graph, { { { "in", stereo } }, { { "out", stereo } }, { "midi" } },
                     *std::pmr::new_delete_resource());

    // The pairs are matched in sequence: the aliases come sorted by name, so "midi" precedes "out"
    // though the layout lists its outputs first.
    EXPECT_THAT (io.getAliases(), ElementsAre (Pair ("in", "in.audioOut"), Pair ("midi", "midi.eventsOut"),
                                               Pair ("out", "__TerminalNode.out")));
    ASSERT_EQ (io.getInjectedInputs().size(), 1u);
    ASSERT_EQ (io.getInjectedEvents().size(), 1u);
    EXPECT_EQ (graph.findPort ("in.audioOut")->node, io.getInjectedInputs()[0].node);
    EXPECT_EQ (graph.findPort ("midi.eventsOut")->node, io.getInjectedEvents()[0].node);
    EXPECT_EQ (graph.findPort ("__TerminalNode.out")->node, io.getTerminal());
    EXPECT_EQ (io.getInjectedEvents()[0].name, "midi");
    EXPECT_EQ (io.getInjectedInputs()[0].bus.name, "in");
}

// Both buses want the alias "main" and the output wins, so the input can then be reached by its
// full port path only.
TEST (AudioGraphIO, AnOutputBusNamedLikeAnInputBusLeadsToTheTerminal)
{
    AudioGraph graph;
    AudioGraphIO io (&graph, { { { "main", stereo } }, { { "main", mono } }, {} }, *std::pmr::new_delete_resource());
    EXPECT_THAT (io.getAliases(), ElementsAre (Pair ("main", "__TerminalNode.main")));
    EXPECT_TRUE (graph.findPort ("main.audioOut").has_value());
}

// A layout with one clashing bus name, the buses that still get nodes, and the one message logged.
// The description becomes the test's name unchanged, so it must hold no spaces or punctuation.
struct RefusedCase
{
    const char* description; // also the case's name
    AudioBusLayout layout;
    std::vector<juce::String> takenInputs;
    std::vector<juce::String> takenEvents;
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo (const RefusedCase& c, std::ostream* os)
{
    *os << c.description;
}

class AudioGraphIORefused : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P (AudioGraphIORefused, KeepsOnlyTheNodesTheGraphTook)
{
    const auto& c = GetParam();
    // Must exist before the adapter, whose constructor already logs the refusal.
    test::LuaLogCapture log;
    AudioGraph graph;
    AudioGraphIO io (&graph, c.layout, *std::pmr::new_delete_resource());

    EXPECT_THAT (log.texts(), ElementsAre (c.error)) << c.description;

    std::vector<juce::String> inputs, events;
    for (const auto& [bus, node] : io.getInjectedInputs())
    {
        inputs.push_back (bus.name);
        // Comparing addresses shows that the listed node is the one the graph holds under that
        // name, not one it refused.
        EXPECT_EQ (graph.findPort (bus.name + ".audioOut")->node, node) << c.description;
    }
    for (const auto& [name, node] : io.getInjectedEvents())
    {
        events.push_back (name);
        EXPECT_EQ (graph.findPort (name + ".eventsOut")->node, node) << c.description;
    }
    EXPECT_EQ (inputs, c.takenInputs) << c.description;
    EXPECT_EQ (events, c.takenEvents) << c.description;
    EXPECT_NE (io.getTerminal(), nullptr);
}

// A refusal does not stop the buses after it: "in", "ev" and "y" all follow a refused name and are
// taken. In the second case "a.b" clashes with "a" although the names differ, as a dot also parts
// a node's name from its port's.
INSTANTIATE_TEST_SUITE_P (
    Names, AudioGraphIORefused,
    ::testing::Values (
        RefusedCase { "InputNamedLikeTheTerminal",
                      { { { "__TerminalNode", stereo }, { "in", stereo } }, {}, {} },
                      { "in" },
                      {},
                      "Node with name __TerminalNode cannot be created because a node with the name __TerminalNode "
                      "already exists" },
        RefusedCase { "InputWithinAnotherInputsName",
                      { { { "a", stereo }, { "a.b", mono } }, {}, { "ev" } },
                      { "a" },
                      { "ev" },
                      "Node with name a.b cannot be created because a node with the name a already exists" },
        RefusedCase { "EventInputNamedLikeAnInput",
                      { { { "x", stereo } }, {}, { "x", "y" } },
                      { "x" },
                      { "y" },
                      "Node with name x cannot be created because a node with the name x already exists" }),
    [] (const auto& info) { return std::string (info.param.description); });

TEST (AudioGraphIO, ACableFromInputToOutputCarriesTheAttachedBlocks)
{
    AudioGraph graph;
    AudioGraphIO io (&graph, { { { "in", stereo } }, { { "out", stereo }, { "off", stereo, 7, false } }, {} },
                     *std::pmr::new_delete_resource());
    buildCables (io, { cable ("in", "out"), cable ("in", "off") });
    ASSERT_TRUE (graph.prepare (48000.0, 4));

    std::array<float, 4> left { 1, 2, 3, 4 }, right { 5, 6, 7, 8 };
    std::array<const float*, 2> input { left.data(), right.data() };
    // Filled with -1, which is neither an input sample nor silence, so an untouched channel can be
    // told from one written with zeros.
    std::array<std::array<float, 4>, 4> output {};
    for (auto& channel : output)
        channel.fill (-1.0f);
    std::array<float*, 2> out { output[0].data(), output[1].data() }, off { output[2].data(), output[3].data() };

    auto* terminal = io.getTerminal();
    terminal->setDestination (0, { out.data(), 2, 4 });
    terminal->setDestination (1, { off.data(), 2, 4 });
    io.getInjectedInputs()[0].node->setExternalInput (juce::dsp::AudioBlock<const float> (input.data(), 2, 4));
    {
        // Counts over the processing call alone, since building and preparing the graph are free
        // to allocate.
        test::ScopedRealtimeCallCounter allocations;
        graph.process ({ 4 });
        EXPECT_EQ (allocations.getAllocationCount(), 0u);
    }
    EXPECT_EQ (output[0], left);
    EXPECT_EQ (output[1], right);
    EXPECT_THAT (output[2], ::testing::Each (-1.0f)); // a disabled bus is left alone

    // Without a block the input bus is silent, and so is every output it feeds.
    io.getInjectedInputs()[0].node->setExternalInput (std::nullopt);
    // The destinations are not attached again. The right channel held 5 to 8 after the first
    // block, so zeros now prove that it was written a second time.
    graph.process ({ 4 });
    EXPECT_THAT (output[1], ::testing::Each (0.0f));
}
} // namespace
