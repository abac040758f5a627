/*
 * Checks the port handling and call order of AudioProcessorNode with a node that logs the calls it
 * receives as text, so that a whole sequence can be compared at once. A TestGraph supplies
 * buffers, sources and block contexts. Buffers are assigned before a node is prepared, and a
 * source is attached before the prepare that should see it, because preparing is what resolves the
 * channel layouts afresh.
 */
#include "engine/audio_processor_node.h"
#include "tests/support/engine/test_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::ElementsAre;

/** Registers A, E, B, O, C in that order and records what the graph calls. */
class RecordingNode final : public AudioProcessorNode
{
public:
    RecordingNode() { addPorts (a, e, b, o, c); }

    void setInputLatency (int samples) override { calls.push_back ("setInputLatency " + std::to_string (samples)); }
    void prepare (double, int) override
    {
        calls.push_back ("prepare, A has " + std::to_string (a.getNumChannels()) + " channel(s)");
    }
    void reset() override { calls.push_back ("reset"); }
    void initialise() override { calls.push_back ("initialise"); }
    void process (const BlockContext& context) override
    {
        calls.push_back ("process " + std::to_string (context.numSamples));
    }

    AudioInput a { "A" };
    EventsInput e { "E" };
    AudioInput b { "B" };
    // Takes a callback, not a value, so the layout follows the inputs as they are when it is
    // resolved: stereo if one of them is, otherwise mono.
    AudioOutput o { "O", [this] { return getInputsLayout(); } };
    AudioOutput c { "C", ChannelLayout::mono };
    std::vector<std::string> calls;
};

class CountingListener final : public AudioProcessorNode::Listener
{
public:
    void latencyChanged (int newLatency) override { latencies.push_back (newLatency); }
    void nodeChanged() override {}

    std::vector<int> latencies;
};

TEST (AudioProcessorNode, RegistrationOrderGivesPortOrderAndMainPorts)
{
    RecordingNode node;

    EXPECT_THAT (node.getPorts(), ElementsAre (&node.b, &node.e, &node.a, &node.o, &node.c));
    // The first audio input registered is the main one. E is an events port and counts neither as
    // main nor as further input.
    EXPECT_EQ (node.getMainInput(), &node.a);
    EXPECT_THAT (node.getFurtherInputs(), ElementsAre (&node.b));
    EXPECT_EQ (node.getMainOutput(), &node.o);
    EXPECT_THAT (node.getFurtherOutputs(), ElementsAre (&node.c));
}

TEST (AudioProcessorNode, OutputFollowingTheInputsIsStereoWhenAnyInputIs)
{
    TestGraph graph;
    RecordingNode node;
    graph.assignBuffers (node);

    EXPECT_FALSE (node.hasStereoInput());
    // With nothing connected this resolves to mono. The result is kept, so the stereo source added
    // below has no effect until prepare.
    EXPECT_EQ (node.o.getChannelLayout(), ChannelLayout::mono);

    // A further input with a stereo source is enough, and is resolved on the way.
    node.b.addSource (graph.addSource (ChannelLayout::stereo));
    EXPECT_EQ (node.o.getChannelLayout(), ChannelLayout::mono) << "layouts already resolved are kept";
    graph.prepare (node);
    EXPECT_TRUE (node.hasStereoInput());
    EXPECT_EQ (node.o.getNumChannels(), 2u);
}

TEST (AudioProcessorNode, NodeWithoutInputsHasNoStereoInput)
{
    // A stereo output must not count as an input. It is declared first so that it outlives the
    // node that registers it.
    AudioOutput output { "out", ChannelLayout::stereo };
    struct OutputOnly final : AudioProcessorNode
    {
        explicit OutputOnly (AudioOutput& port) { addPort (port); }
    } node (output);

    EXPECT_FALSE (node.hasStereoInput());
    EXPECT_EQ (node.getInputsLayout(), ChannelLayout::mono);
}

TEST (AudioProcessorNode, LatencyChangesReachTheListenerOnlyWhenTheyChange)
{
    RecordingNode node;
    node.setLatency (16) /* before any listener */;

    CountingListener listener;
    // The latency is already 16 here, so the next 16 is no change. 64 is reported, its repeat is
    // not, and 0 is.
    node.setListener (&listener);
    node.setLatency (16);
    node.setLatency (64);
    node.setLatency (64);
    node.setLatency (0);

    EXPECT_THAT (listener.latencies, ElementsAre (64, 0));
    EXPECT_EQ (node.getLatency(), 0);
}

TEST (AudioProcessorNode, BaseBehaviourOfTheSlots)
{
    struct Plain final : AudioProcessorNode
    {
    } node;

    EXPECT_EQ (node.getFinishedState(), AudioProcessorNode::cannotTell);
    EXPECT_FALSE (node.clearOutputEvents());
}

TEST (AudioProcessorNode, GraphOrderOfPreparationBlocksAndResets)
{
    TestGraph graph;
    RecordingNode node;
    graph.assignBuffers (node);
    node.a.addSource (graph.addSource (ChannelLayout::stereo));

    graph.prepareSources();
    node.prepareWithPorts (48000.0, 64, 32);
    node.processWithPorts (graph.beginBlock (8));
    node.processWithPorts (graph.beginBlock (0));
    node.softReset();
    node.processWithPorts (graph.beginBlock (8));
    node.resetWithPorts();
    node.processWithPorts (graph.beginBlock (8));
    node.prepareWithPorts (48000.0, 64, 0);
    node.processWithPorts (graph.beginBlock (8));

    // The first block after each prepare or reset is preceded by one initialise. softReset leaves
    // no entry and brings no initialise, and a block of 0 samples still reaches process.
    EXPECT_THAT (node.calls,
                 ElementsAre ("setInputLatency 32", "prepare, A has 2 channel(s)", "initialise", "process 8",
                              "process 0", "process 8", "reset", "initialise", "process 8", "setInputLatency 0",
                              "prepare, A has 2 channel(s)", "initialise", "process 8"));
}

TEST (AudioProcessorNode, BlockBeginsOnEveryAudioPortBeforeProcess)
{
    TestGraph graph;
    RecordingNode node;
    graph.assignBuffers (node);
    graph.prepare (node);

    graph.beginBlock (8);
    // O is marked silent and the graph's own block has 8 samples, so the values checked below must
    // come from processWithPorts. The process override touches no port.
    node.o.setSilent();
    node.processWithPorts ({ 5 });

    EXPECT_FALSE (node.o.isSilent());
    EXPECT_TRUE (node.a.isSilent()) << "unconnected";
    node.forEachAudioPort ([] (PortWithBuffer& port) { EXPECT_EQ (port.getNumSamples(), 5u); });
}
} // namespace
