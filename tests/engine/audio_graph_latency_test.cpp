/*
 * Checks how a preparation lines up signals that reach a node with different latencies. Each test
 * cables probes that merely report a latency, prepares the graph, and then looks for the delay
 * nodes inserted under names starting with "__latencyNode". What a node's ports list as sources
 * shows where a delay went, and processed blocks show its effect on the samples. Further tests
 * cover connections that get no delay, the choice of names, and repeated preparations.
 */
#include "engine/audio_latency_node.h"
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
using ::testing::UnorderedElementsAre;

/** The prepared delay node of that name, checked to be one. */
AudioLatencyNode* findDelay (const GraphFixture& f, const juce::String& name)
{
    // Null both when no prepared node has the name and when the one that has it is of another
    // type. It searches the processing order, so it finds nothing before a successful preparation.
    return dynamic_cast<AudioLatencyNode*> (f.findPrepared (name));
}

// The signal of "a" counts as 64 samples late and that of "b" as 0, so the cable from "b" to "c"
// is split by a delay of 64 - 0 = 64 samples.
TEST (AudioGraphLatency, TheEarlierOfTwoMeetingSignalsIsDelayed)
{
    GraphFixture f;
    f.add ("a", 0.0f, 64);
    f.add ("b", 0.0f, 0, 1.0f); // a ramp: 0, 1, 2, … by time
    auto& c = f.add ("c");
    f.chain ({ { "a", "c" }, { "b", "c" } });

    ASSERT_TRUE (f.prepare());

    auto* delay = findDelay (f, "__latencyNode0");
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->getLatency(), 64);
    EXPECT_THAT (f.sourcesOf (c.audioIn), UnorderedElementsAre ("a.audioOut", "__latencyNode0.audioOut"));
    EXPECT_THAT (f.sourcesOf (*delay->getMainInput()), ElementsAre ("b.audioOut"));
    EXPECT_EQ (c.inputLatency, 64);

    // The blocks start at 0, 16, 32, 48 and 64, and the probe keeps what it heard in the last one.
    // Time 64 + s then carries the ramp's sample s, while "a" adds only zeros.
    for (int block = 0; block < 5; ++block)
        f.process (block * GraphFixture::blockSize);
    EXPECT_EQ (c.heard[0][0], 0.0f);
    EXPECT_EQ (c.heard[0][15], 15.0f); // the ramp's samples 0 to 15 arrive at 64 to 79
}

// The same source arrives over two paths, with latency 10 through "a" and 0 directly. Only the
// direct cable is delayed, as delaying the source itself would shift both paths alike.
TEST (AudioGraphLatency, ADirectPathBesideALatentOneGetsTheDifference)
{
    GraphFixture f;
    f.add ("source");
    f.add ("a", 0.0f, 10);
    auto& c = f.add ("c");
    f.chain ({ { "source", "a" }, { "a", "c" }, { "source", "c" } });

    ASSERT_TRUE (f.prepare());

    auto* delay = findDelay (f, "__latencyNode0");
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->getLatency(), 10);
    EXPECT_THAT (f.sourcesOf (c.audioIn), UnorderedElementsAre ("a.audioOut", "__latencyNode0.audioOut"));
    EXPECT_THAT (f.order(), ElementsAre ("source", "a", "__latencyNode0", "c"));
}

// The delay node takes "b" in as audio, and its own audio output then modulates the parameter in
// place of "b".
TEST (AudioGraphLatency, AnEarlyModulationSourceIsDelayedThroughAnAudioConnection)
{
    GraphFixture f;
    f.add ("a", 0.0f, 32);
    f.add ("b", 5.0f);
    auto& c = f.add ("c");
    f.chain ({ { "a", "c" } });
    f.connect ("b.audioOut", "c.offset");

    ASSERT_TRUE (f.prepare());

    auto* delay = findDelay (f, "__latencyNode0");
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->getLatency(), 32);
    EXPECT_THAT (f.sourcesOf (*delay->getMainInput()), ElementsAre ("b.audioOut"));
    EXPECT_THAT (f.sourcesOf (c.offset), ElementsAre ("__latencyNode0.audioOut"));
    EXPECT_THAT (f.sourcesOf (c.audioIn), ElementsAre ("a.audioOut"));

    // The probe reads its offset at the block's end. The first two blocks end at samples 15 and
    // 31, both before the delay of 32 has passed; the third ends at 47, which carries the source's
    // sample 15.
    f.process (0);
    f.process (16);
    EXPECT_EQ (c.heardOffset, 0.0f); // sample 31 is the source's sample -1
    f.process (32);
    EXPECT_EQ (c.heardOffset, 5.0f);
}

TEST (AudioGraphLatency, AnEventsConnectionIsNotDelayedButReported)
{
    test::LuaLogCapture log;
    GraphFixture f;
    auto& a = f.add ("a");
    f.add ("x", 0.0f, 100);
    auto& c = f.add ("c");
    f.chain ({ { "x", "c" } });
    f.connect ("a.eventsOut", "c.eventsIn");

    ASSERT_TRUE (f.prepare());

    EXPECT_THAT (log.texts(),
                 ElementsAre ("Latency compensation has not been added for connection from \"a.eventsOut\" "
                              "to \"c.eventsIn\""));
    EXPECT_EQ (log.lines().front().level, spdlog::level::warn);
    // The events still come straight from their source, 100 samples ahead of the audio; the
    // warning is the sole effect.
    EXPECT_EQ (c.eventsIn.getSource(), &a.eventsOut);
    EXPECT_EQ (f.order().size(), 3u);
}

// A node's output is behind its own input by its latency whatever is inserted, so cables of all
// three kinds from a node to itself are left out of the compensation, and the events cable draws
// no warning.
TEST (AudioGraphLatency, ALatentNodeFeedingItselfGetsNoDelayNode)
{
    test::LuaLogCapture log;
    GraphFixture f;
    auto& a = f.add ("a", 0.0f, 16);
    // Fixed, because the output would otherwise follow an input whose only source is that same
    // output.
    a.outputLayout = ChannelLayout::mono;
    f.chain ({ { "a", "a" } });
    f.connect ("a.audioOut", "a.offset");
    f.connect ("a.eventsOut", "a.eventsIn");

    ASSERT_TRUE (f.prepare());

    EXPECT_THAT (f.order(), ElementsAre ("a"));
    EXPECT_THAT (f.sourcesOf (a.audioIn), ElementsAre ("a.audioOut"));
    EXPECT_THAT (f.sourcesOf (a.offset), ElementsAre ("a.audioOut"));
    EXPECT_THAT (log.texts(), IsEmpty());
}

struct DelayNameCase
{
    std::vector<const char*> scriptNames;
    std::vector<std::string> delayNames;
};

void PrintTo (const DelayNameCase& c, std::ostream* os)
{
    *os << c.scriptNames.size() << " script nodes named like delay nodes";
}

class AudioGraphDelayNames : public ::testing::TestWithParam<DelayNameCase>
{
};

// Two delays of 8 samples are needed, one for the audio of "fast" and one for the modulation by
// "mod", so two free names must be found.
TEST_P (AudioGraphDelayNames, DelayNodesTakeNumbersNoNodeUses)
{
    const auto& c = GetParam();
    GraphFixture f;
    for (const auto* name : c.scriptNames)
        f.add (name);
    f.add ("slow", 0.0f, 8);
    f.add ("fast");
    f.add ("mod");
    f.add ("sink");
    f.chain ({ { "slow", "sink" }, { "fast", "sink" } });
    f.connect ("mod.audioOut", "sink.offset");

    ASSERT_TRUE (f.prepare());

    std::vector<std::string> delays;
    // Picked by type, since the script nodes carry names of the same form.
    for (const auto* node : f.graph.getProcessingOrder())
        if (dynamic_cast<const AudioLatencyNode*> (node) != nullptr)
            delays.push_back (f.graph.getNodeName (*node).toStdString());
    EXPECT_THAT (delays, ::testing::UnorderedElementsAreArray (c.delayNames));
}

// The lowest free numbers are taken: with 0, 1 and 3 in use, the delays get 2 and 4.
INSTANTIATE_TEST_SUITE_P (
    Cases, AudioGraphDelayNames,
    ::testing::Values (DelayNameCase { {}, { "__latencyNode0", "__latencyNode1" } },
                       DelayNameCase { { "__latencyNode0" }, { "__latencyNode1", "__latencyNode2" } },
                       DelayNameCase { { "__latencyNode1" }, { "__latencyNode0", "__latencyNode2" } },
                       DelayNameCase { { "__latencyNode0", "__latencyNode1", "__latencyNode3" },
                                       { "__latencyNode2", "__latencyNode4" } }));

TEST (AudioGraphLatency, EveryFullPreparationMakesItsDelayNodesAfresh)
{
    GraphFixture f;
    f.add ("slow", 0.0f, 8);
    f.add ("fast");
    auto& sink = f.add ("sink");
    f.chain ({ { "slow", "sink" }, { "fast", "sink" } });
    ASSERT_TRUE (f.prepare());
    ASSERT_TRUE (f.prepare()); // quick: the same delay node

    // A new node, even an unconnected one, makes the next preparation a full one.
    f.add ("other");
    ASSERT_TRUE (f.prepare());

    EXPECT_NE (findDelay (f, "__latencyNode0"), nullptr);
    // Four probes and one delay. A delay left over from before would make six, and would have kept
    // the new one from the number 0.
    EXPECT_EQ (f.order().size(), 5u);
    EXPECT_THAT (f.sourcesOf (sink.audioIn), UnorderedElementsAre ("slow.audioOut", "__latencyNode0.audioOut"));
}
} // namespace
