/*
 * Calls processBlock() on an engine with a known graph and checks the samples, counters and log
 * lines it leaves behind. Blocks supplies input ramps and pre-marked outputs, so an expected
 * sample can be worked out from its indices, and the fixture's Scale nodes record the pieces they
 * were given. Most tests run on one thread in the order layout, install, format, process. The last
 * two process on a second thread while the message thread edits the installed tree, and they stop
 * that thread before reading what it recorded.
 */
#include "foundation/logging.h"
#include "tests/engine/audio_engine_fixture.h"
#include "tests/support/engine/driver_thread.h"
#include "tests/support/message_thread.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace tolvin;
using test::EngineFixture;
using test::graphTree;
using test::nodeTree;
using ::testing::Each;
using ::testing::ElementsAre;

// The ramps hold no negative samples and the gains here are positive, so this value can't be
// mistaken for silence or for scaled input.
constexpr float unwritten = -7.0f;

/** Stereo buffers of that length: a ramp per input (channel c of input i holds
    i × 1000 + c × 100 + the sample's index) and outputs full of unwritten. */
struct Blocks
{
    Blocks (int numInputs, int numOutputs, int length)
    {
        for (int i = 0; i < numInputs; ++i)
        {
            auto& buffer = inputBuffers.emplace_back (2, length);
            // For example, sample 5 of channel 1 of input 1 is 1000 + 100 + 5 = 1105, so a swapped
            // bus or channel shows up as a wrong number.
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < length; ++s)
                    buffer.setSample (c, s, static_cast<float> (i * 1000 + c * 100 + s));
        }
        for (int o = 0; o < numOutputs; ++o)
        {
            auto& buffer = outputBuffers.emplace_back (2, length);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), unwritten, length);
        }
        // The views are made once both vectors have stopped growing: an AudioBlock refers to its
        // buffer without owning it, and a reallocation would move the buffers away from under it.
        for (auto& buffer : inputBuffers)
            inputs.emplace_back (buffer);
        for (auto& buffer : outputBuffers)
            outputs.emplace_back (buffer);
    }

    std::vector<float> output (std::size_t index, int channel) const
    {
        const auto& buffer = outputBuffers[index];
        return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples() };
    }

    // The expected output of a Scale node. It does the same float multiplication as the node, so
    // tests can compare with exact equality.
    std::vector<float> input (std::size_t index, int channel, float gain) const
    {
        std::vector<float> result;
        for (int s = 0; s < inputBuffers[index].getNumSamples(); ++s)
            result.push_back (gain * inputBuffers[index].getSample (channel, s));
        return result;
    }

    // The views below point into these buffers, so a copied Blocks would still view the buffers of
    // the original.
    std::vector<juce::AudioBuffer<float>> inputBuffers, outputBuffers;
    std::vector<juce::dsp::AudioBlock<const float>> inputs;
    std::vector<juce::dsp::AudioBlock<float>> outputs;
};

TEST (AudioEngineBlock, ABlockLongerThanThePreparedSizeIsProcessedInPiecesOfThatSize)
{
    EngineFixture fixture;
    fixture.engine.setBusLayout (test::stereoInOut());
    fixture.engine.install (test::amplifierGraph (2.0f));
    // Although the driver announces 512 samples, the graph is prepared for at most 128. Coming
    // after install(), this call also rebuilds the graph, so the node examined below is the second
    // one made.
    fixture.engine.setProcessingFormat (48000.0, 512);

    Blocks blocks (1, 1, 300);
    BlockContext context { 300 };
    context.timeInSamples = 1000;
    fixture.engine.processBlock (context, blocks.inputs, blocks.outputs);

    EXPECT_EQ (blocks.output (0, 0), blocks.input (0, 0, 2.0f));
    EXPECT_EQ (blocks.output (0, 1), blocks.input (0, 1, 2.0f));
    // 300 samples split into 128 + 128 + 44. The start time moves along with the pieces: 1000,
    // 1000 + 128 = 1128, and 1128 + 128 = 1256.
    EXPECT_THAT (fixture.scaleNodes().at (0)->pieceStarts, ElementsAre (1000, 1128, 1256));
    EXPECT_FALSE (fixture.engine.getIdleResetTimer().isIdle()) << "the blocks were counted";
}

TEST (AudioEngineBlock, InputsAndOutputsFollowTheBusOrderOfTheLayout)
{
    constexpr auto stereo = static_cast<int> (ChannelLayout::stereo);
    // The second bus of each direction is the one under test, since a mix-up with the first bus
    // would go unseen if there were just one.
    auto layout = test::stereoInOut();
    layout.audioInputs.push_back ({ "side", stereo });
    layout.audioOutputs.push_back ({ "aux", stereo });

    struct Case
    {
        const char* name;
        int inputsHandedIn;
        float expectedGain; ///< of the "side" input on "aux"; 0 for silence
    };
    const Case cases[] = {
        { "both inputs", 2, 3.0f },
        { "the side input missing", 1, 0.0f },
    };
    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.engine.setBusLayout (layout);
        fixture.engine.install (
            graphTree ({ nodeTree ("amp", "Scale", { { ids::gain, 3.0f } }), test::cableTree ("side", "amp.audioIn"),
                         test::cableTree ("amp.audioOut", "aux") }));
        // With one input handed in, the caller supplies fewer blocks than the layout has input
        // buses, and "side" has to read as silence. One sample is enough: no format is set, so the
        // graph is prepared for blocks of 1.
        Blocks blocks (c.inputsHandedIn, 2, 1);
        fixture.engine.processBlock (BlockContext { 1 }, blocks.inputs, blocks.outputs);

        EXPECT_THAT (blocks.output (0, 0), Each (0.0f)) << c.name << ": nothing reaches \"out\"";
        // With both inputs, the expected sample is 1100 (input 1, channel 1, index 0) times 3,
        // which is 3300.
        const auto expected = c.inputsHandedIn > 1 ? blocks.input (1, 1, c.expectedGain) : std::vector { 0.0f };
        EXPECT_EQ (blocks.output (1, 1), expected) << c.name;
    }
}

TEST (AudioEngineBlock, EventsTheArenaCannotHoldAreDroppedCountedAndLoggedOncePerBurst)
{
    EngineFixture fixture;
    test::LogCapture log (getGeneralLogger());
    auto layout = test::stereoInOut();
    // The amplifier graph has no cable from "events", so the audio result doesn't depend on which
    // events were kept.
    layout.eventInputNames.push_back ("events");
    fixture.engine.setBusLayout (layout);
    fixture.engine.install (test::amplifierGraph (2.0f));
    fixture.engine.setProcessingFormat (48000.0, 128);

    // More events than the whole arena of the graph holds in one queue.
    const auto flood = AudioEngine::minimumArenaBytes / sizeof (Event) + 1;
    // One queue, to match the single event input of the layout.
    std::vector<EventQueue> events (1);
    events[0].assign (flood, Event (Event::NoteOn { 0, 60, 1.0f, 0 }));
    Blocks blocks (1, 1, 128);
    fixture.engine.processBlock (BlockContext { 128 }, blocks.inputs, blocks.outputs, events);

    const auto dropped = fixture.engine.getDroppedEvents();
    EXPECT_GT (dropped, 0u);
    // Dropping the whole queue would fail here: the events that fit must be kept and just the rest
    // counted.
    EXPECT_LT (dropped, flood) << "what the arena held was kept";
    EXPECT_EQ (blocks.output (0, 0), blocks.input (0, 0, 2.0f)) << "the graph ran all the same";

    // report() returns true when it found new drops to log. The message carries the number read
    // above.
    EXPECT_TRUE (fixture.engine.getDroppedEventsReport().report());
    EXPECT_EQ (log.count (fmt::format ("Events: {} events dropped: real-time memory exhausted", dropped)), 1);

    // A block whose events fit drops nothing, so the next look logs nothing.
    events[0].erase (events[0].begin() + 16, events[0].end());
    fixture.engine.processBlock (BlockContext { 128 }, blocks.inputs, blocks.outputs, events);
    // The counter is a running total, so an unchanged value means that the 16 events left in the
    // queue all fitted.
    EXPECT_EQ (fixture.engine.getDroppedEvents(), dropped);
    EXPECT_FALSE (fixture.engine.getDroppedEventsReport().report());
    // This counts over the whole test, so the one line is still the one from the flood.
    EXPECT_EQ (log.count ("events dropped"), 1);
}

TEST (AudioEngineBlock, WithoutAPreparedGraphTheOutputsAreClearedAndTheBlockCounted)
{
    struct Case
    {
        const char* name;
        std::optional<DataTree> audio;
    };
    // The second case hands install() a "Node" as top level object. It is refused because the top
    // level must be an "AudioGraph", which leaves the engine without a graph, as in the first
    // case.
    const Case cases[] = {
        { "nothing installed", std::nullopt },
        { "a refused object", nodeTree ("audio", "Scale") },
    };
    for (const auto& c : cases)
    {
        EngineFixture fixture;
        fixture.engine.setBusLayout (test::stereoInOut());
        if (c.audio)
            fixture.engine.install (*c.audio);
        fixture.engine.getIdleResetTimer().tick();

        Blocks blocks (1, 1, 16);
        fixture.engine.processBlock (BlockContext { 16 }, blocks.inputs, blocks.outputs);

        // The outputs were full of unwritten before the call, so zeros prove that the engine
        // cleared them itself.
        EXPECT_THAT (blocks.output (0, 0), Each (0.0f)) << c.name;
        EXPECT_THAT (blocks.output (0, 1), Each (0.0f)) << c.name;
        EXPECT_FALSE (fixture.engine.getIdleResetTimer().isIdle()) << c.name;
    }
}

TEST (AudioEngineBlock, ADriverThreadSeesEitherTheOldGraphOrTheReinstalledOneAndNothingBetween)
{
    EngineFixture fixture;
    fixture.engine.setBusLayout (test::stereoInOut());
    auto audio = test::amplifierGraph (2.0f);
    fixture.engine.install (audio);

    constexpr int blockLength = 32;
    std::vector<float> heard;
    // Room for 1048576 samples, or 32768 blocks of 32. The driver stops recording when this is
    // full, so the vector doesn't reallocate while the thread runs.
    heard.reserve (1 << 20);
    std::atomic<bool> stop { false };
    std::atomic<int> blocksDone { 0 };

    std::thread driver (
        [&]
        {
            juce::AudioBuffer<float> in (2, blockLength), out (2, blockLength);
            // With a constant input of 1, each output sample is the gain of the graph that made
            // it: 2 before the reinstall, 10 after it.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (in.getWritePointer (c), 1.0f, blockLength);
            const juce::dsp::AudioBlock<const float> inputs[] = { juce::dsp::AudioBlock<const float> (in) };
            const juce::dsp::AudioBlock<float> outputs[] = { juce::dsp::AudioBlock<float> (out) };
            while (! stop.load())
            {
                fixture.engine.processBlock (BlockContext { blockLength }, inputs, outputs);
                if (heard.size() + blockLength <= heard.capacity())
                    heard.insert (heard.end(), out.getReadPointer (0), out.getReadPointer (0) + blockLength);
                // Counted after the recording, so a wait on blocksDone means that those blocks
                // have been dealt with completely.
                blocksDone.fetch_add (1);
                // Paced like a device's callback, so that the recording outlasts the reinstall.
                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }
        });

    // Lets the old graph be heard first. Without this the recording might start with the new gain
    // and show no switch.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return blocksDone.load() > 10; }));
    // amp → second: the output goes from 2 to 2 × 5 once the reinstall is done.
    audio.removeChild (2, nullptr);
    // Child 2, removed above, was the cable from amp to "out"; child 0 is the node and child 1 its
    // input cable. The edits go to the installed tree itself, with no second install() call.
    audio.addChild (nodeTree ("second", "Scale", { { ids::gain, 5.0f } }), -1, nullptr);
    audio.addChild (test::cableTree ("amp.audioOut", "second.audioIn"), -1, nullptr);
    audio.addChild (test::cableTree ("second.audioOut", "out"), -1, nullptr);
    // The install counted as the first rebuild, and the four edits together bring the count to 2.
    // Pumping messages is what lets the engine act on them.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return fixture.rebuilds == 2; }));
    const auto afterReinstall = blocksDone.load();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return blocksDone.load() > afterReinstall + 10; }));
    stop = true;
    // The vector heard has no lock, so it may be read once the driver has ended.
    driver.join();

    ASSERT_FALSE (heard.empty());
    const auto firstNew = std::find (heard.begin(), heard.end(), 10.0f);
    ASSERT_NE (firstNew, heard.end()) << "the reinstalled graph was heard";
    // This also rules out silence before the switch: a block of zeros would fail as surely as a
    // mix of both gains.
    EXPECT_TRUE (std::all_of (heard.begin(), firstNew, [] (float s) { return s == 2.0f; }));
    EXPECT_TRUE (std::all_of (firstNew, heard.end(), [] (float s) { return s == 10.0f; }));
    // Blocks are recorded whole, so a block starts at each multiple of 32 and any other offset
    // would mean a switch inside one.
    EXPECT_EQ ((firstNew - heard.begin()) % blockLength, 0) << "the switch falls between blocks";
}

/** A pass-through with a "gain" parameter of range 0 to 4, which it never reads. */
class RangedNode final : public AudioProcessorNode
{
public:
    explicit RangedNode (const DataTree& tree) : gain (ids::gain, 0.0, 4.0, tree, 1.0) { addPorts (audioIn, audioOut); }

    void process (const BlockContext&) override { audioOut.copyFrom (audioIn); }

private:
    AudioInput audioIn { ids::audioIn };
    NumberParameter<double> gain;
    // The output asks for the layout of the node's inputs through this function, so its channels
    // follow whatever is cabled to audioIn.
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
};

// The copy's change is applied on the processing thread, where the parameter
// corrects it: the correction comes back to the main tree and its report to
// the log through the update, and the processing thread calls nothing.
TEST (AudioEngineBlock, AParameterCorrectedOnTheProcessingThreadIsReportedByTheUpdate)
{
    const test::LuaLogCapture log;
    juce::AudioProcessorParameterGroup hostParameters;
    // The factory ignores the node type and makes a RangedNode for any tree. The parameter group
    // is declared first, so it outlives the engine that was given it.
    AudioEngine engine ([] (const DataTree& tree, const EngineEnvironmentView&)
                        { return std::make_unique<RangedNode> (tree); },
                        hostParameters, false);
    engine.setBusLayout (test::stereoInOut());
    auto audio = graphTree (
        { nodeTree ("amp", "Ranged"), test::cableTree ("in", "amp.audioIn"), test::cableTree ("amp.audioOut", "out") });
    engine.install (audio);
    // The test gave the node no "gain" object. The parameter made it while the graph was built,
    // and install() carried it back to this tree.
    auto gain = audio.getChild (0).getChildWithProperty (ids::objectName, "gain");
    ASSERT_TRUE (gain.isValid());

    Blocks blocks (1, 1, 32);
    test::DriverThread driver ([&] { engine.processBlock (BlockContext { 32 }, blocks.inputs, blocks.outputs); });
    driver.letBlocksPass (1);
    // 100 lies above the maximum of 4, so the processing thread has to correct the value it
    // receives.
    gain.setProperty (ids::value, 100.0, nullptr);
    // Waits for both results, the corrected value in the main tree and the log text, since neither
    // is there when setProperty() returns.
    EXPECT_TRUE (test::pumpMessagesUntil (
        [&] { return static_cast<double> (gain.getProperty (ids::value)) == 4.0 && ! log.texts().empty(); }));
    driver.stop();

    EXPECT_THAT (log.texts(), ElementsAre ("AudioGraph.amp.gain.value is greater than AudioGraph.amp.gain.max"));
    EXPECT_EQ (driver.getRealtimeCalls(), 0u) << driver.getFirstRealtimeCall();
}
} // namespace
