/*
 * Runs BypassMixin around small test nodes, block by block. The fixture feeds the node a ramp and
 * a modulation signal for "bypass", and the node logs a letter per callback, so the order of
 * initialise, reset and processBlock can be read from a string. The latency tests compare the
 * output with the ramp shifted by a number of samples, which shows both the delay and any gap or
 * replay. The fixture assigns buffers, connects sources and prepares before the first block; its
 * listener is attached last and so hears only later latency changes.
 */
#include "engine/bypass_mixin.h"
#include "engine/node_type_table.h"
#include "tests/support/engine/test_graph.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::Each;
using ::testing::ElementsAre;

constexpr std::size_t maxBlock = 256;
const juce::Identifier auxOut { "auxOut" };

/** A node that doubles its input, writes 0.5 on its gain output and 7 on a
    further output, and logs what the mixin calls: "I" initialise, "R" reset,
    "P" processBlock. */
class Doubler : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Doubler";

    // The order given here decides the indices in getFurtherOutputs(), gainOut at 0 and aux at 1,
    // which the fixture's accessors rely on.
    explicit Doubler (const DataTree&) { addPorts (audioIn, audioOut, gainOut, aux); }

    void reset() override { log += 'R'; }
    void initialise() override { log += 'I'; }

    std::string log;

protected:
    void processBlock (const BlockContext& context)
    {
        log += 'P';
        const auto n = static_cast<std::size_t> (context.numSamples);
        // The modulo lets a mono input feed both output channels (1 % 1 is 0). A processed block
        // therefore has signal on channel 1, where a bypassed block has silence.
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            for (std::size_t i = 0; i < n; ++i)
                audioOut.getWritePointer (c)[i] = 2.0f * audioIn.getReadPointer (c % audioIn.getNumChannels())[i];
        TestGraph::fill (gainOut, 0.5f);
        TestGraph::fill (aux, 7.0f);
    }

    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, ChannelLayout::stereo };
    AudioOutput gainOut { ids::gainOut, ChannelLayout::mono };
    AudioOutput aux { auxOut, ChannelLayout::mono };
};

/** The same with a processing latency the test sets (64 at first). */
class LatentDoubler : public Doubler
{
public:
    using Doubler::Doubler;

    // Doubler has no such method, and a mixin over Doubler has no "latencyMode" port and a latency
    // of 0.
    int getProcessingLatency() const noexcept { return processingLatency; }

    // Changed after prepare, it alters the reported latency at the next block, but the delay lines
    // keep their length until prepare runs again.
    int processingLatency = 64;
};

/** Writes zeros on its main output while bypassed, as a detector would. */
class SilentWhenBypassed : public Doubler
{
public:
    using Doubler::Doubler;

    // The mixin uses this in place of its own pass-through, so every output has to be dealt with
    // here, including the gain output that would otherwise be 1.
    void writeBypassedOutput()
    {
        TestGraph::fill (audioOut, 0.0f);
        gainOut.setSilent();
        aux.setSilent();
    }
};

struct LatencyLog final : AudioProcessorNode::Listener
{
    void latencyChanged (int newLatency) override { reported.push_back (newLatency); }
    void nodeChanged() override {}

    std::vector<int> reported;
};

/** A mixin node over a mono input whose samples count up from 1 across
    blocks (so a delay shows as an offset), with a modulation source on
    "bypass" that the test sets per block. */
template <typename Base>
struct MixinFixture
{
    // The order of the children matters: a test below reaches "latencyMode" as child 1. The bypass
    // value is what the modulation is added to.
    explicit MixinFixture (juce::String latencyMode = "constantBypass", double bypassValue = 0.0)
        : tree (
            ids::Node, {},
            { DataTree (ids::NumberParameter, { { ids::objectName, "bypass" }, { ids::value, bypassValue } }),
              DataTree (ids::ChoiceParameter, { { ids::objectName, "latencyMode" }, { ids::value, latencyMode } }) }),
          node (tree)
    {
        graph.assignBuffers (node);
        node.getMainInput()->addSource (input);
        bypassParameter().addSource (modulation);
        graph.prepare (node);
        // Told of the changes after the first report.
        node.setListener (&latencies);
    }

    // Finds the mixin's port by name among all ports of the node. It returns a reference, so a
    // missing port throws instead of giving null.
    ModParameter& bypassParameter()
    {
        for (auto* port : node.getPorts())
            if (auto* parameter = dynamic_cast<ModParameter*> (port);
                parameter != nullptr && port->getName() == ids::bypass)
                return *parameter;
        throw std::logic_error ("no bypass port");
    }

    /** One block; "bypass" is modulated by `last` at the block's last sample and by 1 − last before it. */
    void process (int numSamples, float last)
    {
        graph.beginBlock (numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            // Incremented before use, so the first sample is 1 and no input sample can be mistaken
            // for the zeros of an empty delay line.
            input.getWritePointer (0)[i] = static_cast<float> (++samplesSent);
            // The earlier samples point to the opposite decision. With `last` at 0.4999 they are
            // about 0.5001, so a node that looked at any of them would bypass a block it should
            // process.
            modulation.getWritePointer (0)[i] = i + 1 == numSamples ? last : 1.0f - last;
        }
        node.processWithPorts ({ numSamples });
    }

    /** The input delayed by `delay` samples over the block just processed (zeros before the first sample). */
    std::vector<float> delayedInput (int numSamples, int delay) const
    {
        std::vector<float> expected;
        // After two blocks of 48 with a delay of 64, the first value is 96 - 48 + 0 + 1 - 64 =
        // -15, clamped to 0; the ramp's first sample, 1, appears at i = 16.
        for (int i = 0; i < numSamples; ++i)
            expected.push_back (std::max (0.0f, static_cast<float> (samplesSent - numSamples + i + 1 - delay)));
        return expected;
    }

    AudioOutput& output() { return *node.getMainOutput(); }
    AudioOutput& gain() { return *node.getFurtherOutputs()[0]; }
    AudioOutput& aux() { return *node.getFurtherOutputs()[1]; }

    // Members are initialised in this order: the node is built from the tree, and the two sources
    // come from the graph.
    DataTree tree;
    BypassMixin<Base> node;
    TestGraph graph { maxBlock };
    AudioOutput& input = graph.addSource (ChannelLayout::mono);
    AudioOutput& modulation = graph.addSource (ChannelLayout::mono);
    LatencyLog latencies;
    int samplesSent = 0;
};

struct BypassCase
{
    const char* name;
    float valueAtLastSample;
    bool bypassed;
};

class BypassDecision : public ::testing::TestWithParam<BypassCase>
{
};

TEST_P (BypassDecision, TheLastSampleDecidesAndABypassedBlockPassesTheInputWithUnityGain)
{
    MixinFixture<Doubler> f;
    f.process (8, GetParam().valueAtLastSample);

    const auto& log = f.node.log;
    if (GetParam().bypassed)
    {
        // The "I" is from the prepare in the fixture. No "P" follows, so the wrapped node's
        // processBlock was skipped and the outputs below are the mixin's.
        EXPECT_EQ (log, "I");
        EXPECT_THAT (TestGraph::read (f.output(), 0), ElementsAre (1, 2, 3, 4, 5, 6, 7, 8));
        EXPECT_THAT (TestGraph::read (f.output(), 1), Each (0.0f)) << "a channel the input lacks is silence";
        EXPECT_THAT (TestGraph::read (f.gain(), 0), Each (1.0f));
        EXPECT_TRUE (f.aux().isSilent());
    }
    else
    {
        EXPECT_EQ (log, "IP");
        EXPECT_THAT (TestGraph::read (f.output(), 1), ElementsAre (2, 4, 6, 8, 10, 12, 14, 16));
        EXPECT_THAT (TestGraph::read (f.gain(), 0), Each (0.5f));
    }
}

// The threshold includes 0.5 itself. NaN must count as not bypassed, as it does in a
// greater-or-equal comparison, which is false for NaN.
INSTANTIATE_TEST_SUITE_P (
    Values, BypassDecision,
    ::testing::Values (BypassCase { "zero", 0.0f, false }, BypassCase { "justBelowHalf", 0.4999f, false },
                       BypassCase { "half", 0.5f, true }, BypassCase { "one", 1.0f, true },
                       BypassCase { "notANumber", std::numeric_limits<float>::quiet_NaN(), false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (BypassMixin, LeavingBypassRestartsTheNodeBeforeItsBlockAndOnlyThen)
{
    MixinFixture<Doubler> processing;
    for (const float bypass : { 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f })
        processing.process (4, bypass);
    // One letter for prepare, two processed blocks, nothing for the two bypassed ones, then reset
    // and initialise ahead of the next "P". The last block follows a processed one and adds only
    // its own "P".
    EXPECT_EQ (processing.node.log, "IPPRIPP");

    MixinFixture<Doubler> startsBypassed ("constantBypass", 1.0);
    // Modulation of 0 leaves the parameter at its own value of 1, so this block is bypassed and
    // logs nothing.
    startsBypassed.graph.beginBlock (4);
    TestGraph::fill (startsBypassed.modulation, 0.0f);
    startsBypassed.node.processWithPorts ({ 4 });
    // A modulation of -1 at the last sample brings the value of 1 down to 0, which ends the
    // bypass.
    startsBypassed.process (4, -1.0f);
    EXPECT_EQ (startsBypassed.node.log, "IRIP") << "latched bypassed at initialise: its first processed block restarts";
}

TEST (BypassMixin, ANodeClassMayWriteItsOwnBypassedOutput)
{
    MixinFixture<SilentWhenBypassed> f;
    f.process (8, 1.0f);
    EXPECT_THAT (TestGraph::read (f.output(), 0), Each (0.0f));
    EXPECT_TRUE (f.gain().isSilent()) << "in place of the gain of 1";
}

TEST (BypassMixin, PortsComeAfterTheNodeClassesWithTheLatencyModeOnlyForLatencyClasses)
{
    auto names = [] (AudioProcessorNode& node)
    {
        std::vector<juce::String> result;
        for (auto* port : node.getPorts())
            result.push_back (port->getName().toString());
        return result;
    };

    MixinFixture<Doubler> plain;
    MixinFixture<LatentDoubler> latent;
    // Inputs stand first, the last registered in front.
    EXPECT_THAT (names (plain.node), ElementsAre ("bypass", "audioIn", "audioOut", "gainOut", "auxOut"));
    EXPECT_THAT (names (latent.node),
                 ElementsAre ("bypass", "latencyMode", "audioIn", "audioOut", "gainOut", "auxOut"));
    EXPECT_EQ (plain.node.getLatency(), 0);
}

TEST (BypassMixin, ConstantBypassDelaysTheInputByTheLatencyAndContinuesItWithoutReplay)
{
    MixinFixture<LatentDoubler> f;
    EXPECT_EQ (f.node.getLatency(), 64);

    // Bypassed from the start: the lines hold zeros. Then processed, then
    // bypassed again: the lines recorded the processed stretch.
    for (const float bypass : { 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f })
    {
        // Blocks of 48 are shorter than the latency of 64, so a delayed block always reaches back
        // past its predecessor. The sixth block, the first bypassed one after processing, expects
        // samples 177 to 224, all of which arrived while the node was processing.
        f.process (48, bypass);
        if (bypass == 1.0f)
        {
            EXPECT_EQ (TestGraph::read (f.output(), 0), f.delayedInput (48, 64)) << "after " << f.samplesSent;
            EXPECT_THAT (TestGraph::read (f.output(), 1), Each (0.0f));
            EXPECT_THAT (TestGraph::read (f.gain(), 0), Each (1.0f)) << "the gain output is never delayed";
        }
        EXPECT_EQ (f.node.getLatency(), 64);
    }
    EXPECT_TRUE (f.latencies.reported.empty());
}

TEST (BypassMixin, MinimumModePassesTheInputUndelayedAndReportsNoLatencyWhileBypassed)
{
    MixinFixture<LatentDoubler> f ("minimum");
    f.process (48, 0.0f);
    EXPECT_EQ (f.node.getLatency(), 64);

    f.process (48, 1.0f);
    EXPECT_EQ (TestGraph::read (f.output(), 0), f.delayedInput (48, 0));
    EXPECT_EQ (f.node.getLatency(), 0);

    f.process (48, 0.0f);
    // The first block reported nothing because 64 was already in force at prepare; entering and
    // leaving bypass then account for one report each.
    EXPECT_THAT (f.latencies.reported, ElementsAre (0, 64));
}

TEST (BypassMixin, TheLinesFollowTheInputInMinimumModeToo)
{
    MixinFixture<LatentDoubler> f ("minimum");
    f.process (48, 1.0f);
    f.process (48, 1.0f);

    f.tree.getChild (1).setProperty (ids::value, "constantBypass", nullptr);
    // The expected output is samples 33 to 80, which arrived in the first two blocks. It can only
    // be right if the lines were filled while minimum mode was passing the input straight through.
    f.process (48, 1.0f);
    EXPECT_EQ (TestGraph::read (f.output(), 0), f.delayedInput (48, 64)) << "switched while bypassed";
    EXPECT_EQ (f.node.getLatency(), 64);
}

TEST (BypassMixin, ResetClearsTheDelayLinesAndALatencyChangeWaitsForTheNextPrepare)
{
    MixinFixture<LatentDoubler> f;
    f.process (100, 0.0f);
    f.node.resetWithPorts();
    f.process (100, 1.0f);
    auto afterReset = f.delayedInput (100, 64);
    // The first 64 delayed values would be samples 37 to 100, sent before the reset, so they must
    // be zeros; sample 101 follows them.
    std::fill_n (afterReset.begin(), 64, 0.0f);
    EXPECT_EQ (TestGraph::read (f.output(), 0), afterReset);

    f.node.processingLatency = 32;
    f.process (100, 1.0f);
    EXPECT_THAT (f.latencies.reported, ElementsAre (32));
    EXPECT_EQ (TestGraph::read (f.output(), 0), f.delayedInput (100, 64)) << "the lines keep their length";

    f.graph.prepare (f.node);
    f.process (100, 1.0f);
    auto afterPrepare = f.delayedInput (100, 32);
    // The same reckoning with the new length: samples 269 to 300 were sent before this prepare and
    // are gone, and 301 comes out at index 32.
    std::fill_n (afterPrepare.begin(), 32, 0.0f);
    EXPECT_EQ (TestGraph::read (f.output(), 0), afterPrepare) << "prepared afresh with the new length";
}

TEST (BypassMixin, AnEmptyBlockCallsAndWritesNothing)
{
    MixinFixture<LatentDoubler> f;
    f.process (0, 1.0f);
    EXPECT_EQ (f.node.log, "I");
    // The stale pattern is still in the buffer, so not even a first sample was written.
    EXPECT_EQ (f.output().getWritePointer (0)[0], TestGraph::stalePattern);

    // Had the empty block counted as bypassed, leaving bypass would log "RI" before this "P".
    f.process (8, 0.0f);
    EXPECT_EQ (f.node.log, "IP") << "the empty block latched no bypass";
}

TEST (BypassMixin, ProcessingAndBypassingMakeNoRealtimeCalls)
{
    MixinFixture<LatentDoubler> f;
    // This block runs before counting starts. From the next statement on, the fixture's own work
    // in process() is counted too, so it must stay free of such calls as well.
    f.process (maxBlock, 0.0f);

    const test::ScopedRealtimeCallCounter calls;
    for (const float bypass : { 1.0f, 0.0f, 1.0f, 1.0f, 0.0f })
        f.process (maxBlock, bypass);
    EXPECT_EQ (calls.getCount(), 0u) << calls.getFirstCall();
}

TEST (BypassMixin, TheTableEntryKeepsTheNodeClassesNameAndCreatesTheMixin)
{
    // Being constexpr, this also checks that the entry can be built at compile time.
    constexpr auto entry = makeNodeType<BypassMixin<LatentDoubler>>();
    // LatentDoubler declares no typeName of its own, so the name reaches the mixin from Doubler by
    // inheritance.
    EXPECT_EQ (entry.hash, getNodeTypeHash ("Doubler"));

    test::ProjectResourcesFixture resources;
    const DataTree tree (ids::Node);
    const EngineEnvironmentView view;
    const auto node = entry.create ({ tree, resources.resources, view, nullptr });
    EXPECT_NE (dynamic_cast<BypassMixin<LatentDoubler>*> (node.get()), nullptr);
}
} // namespace
