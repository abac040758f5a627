/*
 * Runs AudioGraph::build on small trees and checks both the messages it logs and the ports and
 * connections it leaves in the graph. Two node classes defined here offer audio, modulation and
 * events ports between them, and a factory creates them by type, so the building rules are tested
 * apart from the engine's own nodes. BuildFixture builds in its constructor and then answers
 * questions about the result, for audio and modulation by trying to connect the same ports again.
 * One test goes on to prepare and process its graph, and the last one takes its tree from a Lua
 * script.
 */
#include "engine/audio_graph.h"
#include "foundation/identifiers.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/** A stereo audio output and an events output, writing `level` on every sample. */
class SourceNode final : public AudioProcessorNode
{
public:
    // The ports are members, so they are registered in the constructor's body, when all of them
    // exist.
    explicit SourceNode (float outputLevel) : level (outputLevel) { addPorts (audioOut, eventsOut); }

    // Writes only audio: the events output serves as an end for cables and never gets an event.
    void process (const BlockContext&) override
    {
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (audioOut.getWritePointer (c), level, audioOut.getNumSamples());
    }

private:
    float level;
    AudioOutput audioOut { ids::audioOut, ChannelLayout::stereo };
    EventsOutput eventsOut { ids::eventsOut, nullptr };
};

/** Scales its input by the modulatable "gain"; also takes events. */
class GainNode final : public AudioProcessorNode
{
public:
    // The last argument is the gain used when the tree has none, and no tree here sets one. The
    // range is wide enough for the sum of 1 and a modulator's 2.
    explicit GainNode (const DataTree& tree) : gain (ids::gain, -100.0, 100.0, tree, 1.0)
    {
        addPorts (audioIn, gain, eventsIn, audioOut);
    }

    void process (const BlockContext&) override
    {
        // The input is copied first and the output then scaled in place, so the input stays
        // untouched. One gain value, that of the block's end, applies to the whole block, which is
        // exact for the constant modulators used here.
        audioOut.copyFrom (audioIn);
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (audioOut.getWritePointer (c), gain.getValueAtBlockEnd(),
                                                   audioOut.getNumSamples());
    }

private:
    AudioInput audioIn { ids::audioIn };
    ModParameter gain;
    EventsInput eventsIn { ids::eventsIn };
    // The layout is given as a function because it follows from what is connected to the inputs,
    // which is not known at construction. With a stereo source this output becomes stereo too.
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

/** The test's own node types: "Source" (its "level" on every sample) and "Gain"; nothing for any other. */
std::unique_ptr<AudioProcessorNode> createTestNode (const DataTree& tree, const EngineEnvironmentView&)
{
    const auto type = tree.getProperty (ids::nodeType).toString();
    if (type == "Source")
        return std::make_unique<SourceNode> (static_cast<float> (tree.getProperty (ids::level, 1.0)));
    if (type == "Gain")
        return std::make_unique<GainNode> (tree);
    // A null result is how the factory tells build() that it does not know the type; build() then
    // logs the type and goes on with the next child.
    return nullptr;
}

// The tree is a handle to shared data, so the children are also added to the caller's tree. Each
// is appended, which keeps the order that the expected log messages follow.
DataTree withChildren (DataTree tree, std::initializer_list<DataTree> children)
{
    for (const auto& child : children)
        tree.addChild (child, -1, nullptr);
    return tree;
}

/** An "AudioGraph" object; a nested one when it has a name. */
DataTree graphTree (const juce::String& name, std::initializer_list<DataTree> children)
{
    DataTree tree (ids::AudioGraph);
    // An empty name leaves the property out instead of storing an empty text. The root is built
    // without a name; a nested graph without one is reported and skipped.
    if (name.isNotEmpty())
        tree.setProperty (ids::objectName, name, nullptr);
    return withChildren (tree, children);
}

DataTree nodeTree (const juce::String& name, const juce::String& type)
{
    DataTree tree (ids::Node);
    if (name.isNotEmpty())
        tree.setProperty (ids::objectName, name, nullptr);
    // Unlike the name, the type is stored even when empty, so a node can be tested whose type is
    // present but matches nothing.
    tree.setProperty (ids::nodeType, type, nullptr);
    return tree;
}

DataTree cableTree (const juce::String& from, const juce::String& to)
{
    // An empty end is left out of the tree, and the messages of build() then show it as an empty
    // text.
    DataTree tree (ids::Cable);
    if (from.isNotEmpty())
        tree.setProperty (ids::from, from, nullptr);
    if (to.isNotEmpty())
        tree.setProperty (ids::to, to, nullptr);
    return tree;
}

/** A graph built from a tree by the test's node types, with the "lua" log captured. */
struct BuildFixture
{
    explicit BuildFixture (const DataTree& tree, const AudioGraph::AliasTable& aliases = {})
    {
        // Built in the body, when the members exist and the log is already capturing, so the
        // messages of the build are there for the test to compare.
        AudioGraph::build (graph, tree, createTestNode, environment, aliases, {});
    }

    bool hasPort (const juce::String& path) const { return graph.findPort (path).has_value(); }

    /** Whether the connection is pending: connecting it again is refused then.
        (When it is not, the check leaves it pending.) */
    bool isConnected (const juce::String& from, const juce::String& to)
    {
        const auto source = graph.findPort (from);
        const auto destination = graph.findPort (to);
        // A path that leads to no port counts as not connected, which the cases with empty or
        // unknown ends rely on.
        if (! source || ! destination)
            return false;
        // An events input takes one cable, so it is asked directly whether it has one. The answer
        // does not depend on which output the cable comes from.
        if (dynamic_cast<EventsInput*> (destination->port) != nullptr)
            return graph.hasEventsConnectionInto (*destination);
        if (dynamic_cast<ModParameter*> (destination->port) != nullptr)
            return ! graph.connectModulation (*source, *destination);
        // Connecting succeeds for a new pair and is refused for one already pending, hence the
        // negation. Mismatched pairs, such as an events output into an audio input, must be
        // accepted here as well for the answer to be false: checking the kinds of ports is the
        // work of build(). As a question may leave such a pair behind, do not prepare the graph
        // after asking.
        return ! graph.connectAudio (*source, *destination);
    }

    // Declared before the graph, so it captures from before the graph exists until after it is
    // destroyed.
    test::LuaLogCapture log;
    EngineEnvironmentView environment;
    AudioGraph graph;
};

/** The three nodes every cable case can reach. */
DataTree cableCaseTree (std::initializer_list<DataTree> cables)
{
    // "other" provides a second source, needed for a cable that ends at an output and for a second
    // events cable into the same input.
    auto tree = graphTree ({}, { nodeTree ("src", "Source"), nodeTree ("other", "Source"), nodeTree ("gain", "Gain") });
    return withChildren (tree, cables);
}

// One cable and the messages it should cause. Whether it connects is not stated separately: an
// empty log means that it must, any message that it must not.
struct CableCase
{
    const char* description; // also the case's name
    juce::String from;
    juce::String to;
    std::vector<std::string> log; // empty: connected
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CableCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const CableCase& c, std::ostream* os)
{
    *os << c.description;
}

// The instantiated cases run as the suite "Ports/BuildCable", so the plain tests named BuildCable
// below do not clash with this fixture class.
class BuildCable : public ::testing::TestWithParam<CableCase>
{
};

TEST_P (BuildCable, ConnectsMatchingPortsAndReportsTheRest)
{
    const auto& c = GetParam();
    BuildFixture fixture (cableCaseTree ({ cableTree (c.from, c.to) }));
    // The log is compared before the connection is asked for, because asking may itself add a
    // connection to the graph.
    EXPECT_EQ (fixture.log.texts(), c.log) << c.description;
    EXPECT_EQ (fixture.isConnected (c.from, c.to), c.log.empty()) << c.description;
}

// The descriptions become test names, so they have to be unique and made of letters, digits or
// underscores. Each faulty cable gives one message, with "from" looked at first: when both ends
// are empty, only "from" is reported. The kind of the source decides what "to" must be.
INSTANTIATE_TEST_SUITE_P (
    Ports, BuildCable,
    ::testing::Values (
        CableCase { "Audio", "src.audioOut", "gain.audioIn", {} },
        CableCase { "Modulation", "src.audioOut", "gain.gain", {} },
        CableCase { "Events", "src.eventsOut", "gain.eventsIn", {} },
        CableCase { "BothEndsEmpty", "", "", { R"("from" has not been defined for Cable {from="", to=""})" } },
        CableCase {
            "ToEmpty", "src.audioOut", "", { R"("to" has not been defined for Cable {from="src.audioOut", to=""})" } },
        CableCase { "UnknownSourceNode",
                    "nowhere.audioOut",
                    "gain.audioIn",
                    { R"("from" port not found for Cable {from="nowhere.audioOut", to="gain.audioIn"})" } },
        CableCase { "UnknownDestinationPort",
                    "src.audioOut",
                    "gain.nothing",
                    { R"("to" port not found for Cable {from="src.audioOut", to="gain.nothing"})" } },
        CableCase {
            "AudioIntoEvents",
            "src.audioOut",
            "gain.eventsIn",
            { R"("to" must be an Audio Input or Modulation Input for Cable {from="src.audioOut", to="gain.eventsIn"})" } },
        CableCase {
            "AudioIntoAnOutput",
            "src.audioOut",
            "other.audioOut",
            { R"("to" must be an Audio Input or Modulation Input for Cable {from="src.audioOut", to="other.audioOut"})" } },
        CableCase { "EventsIntoAudio",
                    "src.eventsOut",
                    "gain.audioIn",
                    { R"("to" must be an Events Input for Cable {from="src.eventsOut", to="gain.audioIn"})" } },
        CableCase {
            "FromAnAudioInput",
            "gain.audioIn",
            "gain.audioIn",
            { R"("from" must be an Audio Output or Events Output for Cable {from="gain.audioIn", to="gain.audioIn"})" } },
        CableCase {
            "FromAParameter",
            "gain.gain",
            "gain.audioIn",
            { R"("from" must be an Audio Output or Events Output for Cable {from="gain.gain", to="gain.audioIn"})" } }),
    [] (const auto& info) { return std::string (info.param.description); });

TEST (BuildCable, ReportsASecondConnectionOfTheSamePorts)
{
    // The same output may feed both "audioIn" and "gain", as only a repeated pair of ports is a
    // duplicate. The second events cable comes from another source, so it is refused for the input
    // being taken and not as a repetition.
    BuildFixture fixture (cableCaseTree (
        { cableTree ("src.audioOut", "gain.audioIn"), cableTree ("src.audioOut", "gain.audioIn"),
          cableTree ("src.audioOut", "gain.gain"), cableTree ("src.audioOut", "gain.gain"),
          cableTree ("src.eventsOut", "gain.eventsIn"), cableTree ("other.eventsOut", "gain.eventsIn") }));

    EXPECT_THAT (
        fixture.log.texts(),
        ElementsAre (
            R"(Duplicate audio connection for Cable {from="src.audioOut", to="gain.audioIn"})",
            R"(Duplicate modulation connection for Cable {from="src.audioOut", to="gain.gain"})",
            R"("gain.eventsIn" can only have one connection for Cable {from="other.eventsOut", to="gain.eventsIn"})"));

    // The first events cable stays, the second is not queued.
    const auto gain = fixture.graph.findPort ("gain.eventsIn");
    EXPECT_FALSE (fixture.graph.connectEvents (*fixture.graph.findPort ("src.eventsOut"), *gain));
    // Accepted although the input already has a cable: connectEvents() allows a second source, and
    // the limit of one is kept by build(). Had build() queued the refused cable, this call would
    // be refused as a repetition.
    EXPECT_TRUE (fixture.graph.connectEvents (*fixture.graph.findPort ("other.eventsOut"), *gain));
}

TEST (BuildNode, ReportsNodesWithoutANameOrAKnownType)
{
    // The unnamed node is a Gain, which has an "audioOut", so ".audioOut" would be found if the
    // node had been added under an empty name. The two nodes named "gain" differ in type, so their
    // ports tell which of them was kept.
    BuildFixture fixture (graphTree ({}, { nodeTree ("", "Gain"), nodeTree ("mystery", "Bogus"),
                                           nodeTree ("untyped", ""), nodeTree ("gain", "Gain"),
                                           nodeTree ("gain", "Source"), cableTree (".audioOut", "gain.audioIn") }));

    EXPECT_THAT (fixture.log.texts(),
                 ElementsAre ("Name not defined for Node with nodeType: Gain", "nodeType not known: Bogus",
                              "nodeType not known: ",
                              "Node with name gain cannot be created because a node with the name gain already exists",
                              R"("from" port not found for Cable {from=".audioOut", to="gain.audioIn"})"));
    EXPECT_FALSE (fixture.hasPort ("mystery.audioIn"));
    EXPECT_TRUE (fixture.hasPort ("gain.audioIn"));
    EXPECT_FALSE (fixture.hasPort ("gain.eventsOut")); // the second "gain" was refused
}

TEST (BuildNestedGraph, PrefixesNodeAndCableNamesWithEveryLevel)
{
    // The first cable stands before the nodes it names and reaches into a nested graph, so it
    // resolves only if cables wait until those nodes exist. Inside a nested graph paths are
    // relative: "n.audioOut" in "deep" becomes "fx.deep.n.audioOut".
    BuildFixture fixture (graphTree (
        {}, { cableTree ("src.audioOut", "fx.eq.audioIn"), nodeTree ("src", "Source"),
              graphTree ("fx",
                         { nodeTree ("eq", "Gain"), nodeTree ("eq2", "Gain"), cableTree ("eq.audioOut", "eq2.audioIn"),
                           graphTree ("deep", { nodeTree ("n", "Gain"), cableTree ("n.audioOut", "n.gain") }) }),
              cableTree ("fx.deep.n.audioOut", "fx.eq2.gain") }));

    EXPECT_THAT (fixture.log.texts(), IsEmpty());
    EXPECT_TRUE (fixture.hasPort ("fx.eq.audioOut"));
    EXPECT_FALSE (fixture.hasPort ("eq.audioOut"));
    EXPECT_TRUE (fixture.isConnected ("fx.eq.audioOut", "fx.eq2.audioIn"));
    EXPECT_TRUE (fixture.isConnected ("src.audioOut", "fx.eq.audioIn"));
    // This node modulates its own gain. Building only queues the connection, so the loop causes no
    // message at this stage.
    EXPECT_TRUE (fixture.isConnected ("fx.deep.n.audioOut", "fx.deep.n.gain"));
    EXPECT_TRUE (fixture.isConnected ("fx.deep.n.audioOut", "fx.eq2.gain"));
}

TEST (BuildNestedGraph, SkipsAGraphWithoutANameWithEverythingInIt)
{
    BuildFixture fixture (graphTree ({}, { graphTree ({}, { nodeTree ("lost", "Gain") }), nodeTree ("kept", "Gain") }));

    EXPECT_THAT (fixture.log.texts(), ElementsAre ("Name not defined for AudioGraph"));
    EXPECT_FALSE (fixture.hasPort ("lost.audioIn"));
    // The path the node would have if the empty name had been used as a prefix.
    EXPECT_FALSE (fixture.hasPort (".lost.audioIn"));
    EXPECT_TRUE (fixture.hasPort ("kept.audioIn"));
}

TEST (BuildCable, ResolvesAliasesBeforeThePrefix)
{
    // At the top level "in" and "out" become "src.audioOut" and "sink.audioIn", which exist. In
    // "fx" the alias is replaced first and then prefixed, so "out" becomes "fx.sink.audioIn",
    // which does not. With the prefix first, "fx.out" would match no alias and the message would
    // name that instead.
    const AudioGraph::AliasTable aliases { { "out", "sink.audioIn" }, { "in", "src.audioOut" } };
    BuildFixture fixture (
        graphTree ({}, { nodeTree ("src", "Source"), nodeTree ("sink", "Gain"), cableTree ("in", "out"),
                         graphTree ("fx", { nodeTree ("src", "Source"), cableTree ("src.audioOut", "out") }) }),
        aliases);

    EXPECT_THAT (fixture.log.texts(),
                 ElementsAre (R"("to" port not found for Cable {from="fx.src.audioOut", to="fx.sink.audioIn"})"));
    EXPECT_TRUE (fixture.isConnected ("src.audioOut", "sink.audioIn"));
}

TEST (Build, IgnoresChildrenOfOtherTypes)
{
    // Both ports of this cable exist, so it would connect if build() looked inside children of
    // types it does not handle.
    auto strayCable = cableTree ("src.audioOut", "gain.audioIn");
    BuildFixture fixture (
        graphTree ({}, { nodeTree ("src", "Source"), nodeTree ("gain", "Gain"),
                         withChildren (DataTree ("NumberParameter"), { strayCable }), DataTree ("Comment") }));

    EXPECT_THAT (fixture.log.texts(), IsEmpty());
    EXPECT_FALSE (fixture.isConnected ("src.audioOut", "gain.audioIn"));
}

TEST (Build, BuildsAGraphThatProcesses)
{
    auto source = nodeTree ("src", "Source");
    source.setProperty (ids::level, 0.5, nullptr);
    auto modulator = nodeTree ("mod", "Source");
    modulator.setProperty (ids::level, 2.0, nullptr);
    BuildFixture fixture (
        graphTree ({}, { source, modulator, nodeTree ("gain", "Gain"), cableTree ("src.audioOut", "gain.audioIn"),
                         cableTree ("mod.audioOut", "gain.gain") }));
    // Prepared for blocks of 4 samples, the same number that is processed and compared below.
    ASSERT_TRUE (fixture.graph.prepare (48000.0, 4));
    fixture.graph.process ({ 4 });

    const auto gainOut = fixture.graph.findPort ("gain.audioOut");
    // Casting to a reference throws if the port is of another kind, which fails the test. The
    // second channel is the one compared, so the stereo layout of the source must have passed
    // through the gain node.
    const auto& out = dynamic_cast<AudioOutput&> (*gainOut->port);
    // 0.5 times the parameter's 1 plus the modulator's 2.
    EXPECT_THAT (std::vector<float> (out.getReadPointer (1), out.getReadPointer (1) + 4),
                 ElementsAre (1.5, 1.5, 1.5, 1.5));
}
} // namespace

class BuildFromScript : public test::LuaRuntimeFixture
{
};

TEST_F (BuildFromScript, NodesCablesAndNestedGraphsOfTheAudioModule)
{
    // The script names no object itself: the table keys "src", "fx", "amp" and "wire" become the
    // names that the cable's paths need. Lua does not keep the order of such keys, so the children
    // are looked up by name and the cable may come before its nodes.
    const auto app = load (R"lua(
local audio = require ('tolvin.audio')
app.audio = audio.AudioGraph {
    src = audio.Node { nodeType = "Source" },
    fx = audio.AudioGraph { amp = audio.Node { nodeType = "Gain" } },
    wire = audio.Cable { from = "src.audioOut", to = "fx.amp.audioIn" },
}
)lua");
    const auto audio = childNamed (app, "audio");
    EXPECT_EQ (childNamed (audio, "src").getType(), ids::Node);
    EXPECT_EQ (childNamed (audio, "wire").getType(), ids::Cable);
    EXPECT_EQ (childNamed (audio, "fx").getType(), ids::AudioGraph);

    BuildFixture fixture (audio);
    EXPECT_THAT (fixture.log.texts(), IsEmpty());
    EXPECT_TRUE (fixture.isConnected ("src.audioOut", "fx.amp.audioIn"));
}
