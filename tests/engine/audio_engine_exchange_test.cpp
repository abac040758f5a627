/*
 * Swaps, rebuilds and locks the graph while blocks are being processed, and checks that a block
 * hears one whole graph or silence. DrivenEngine runs the blocks on a driver thread and recovers
 * the gain of the graph from output divided by input. That gain identifies the installed graph, so
 * the tests can follow the exchanges in the recording. The recording and the driver's call count
 * are read after the driver has stopped.
 */
#include "foundation/logging.h"
#include "tests/engine/audio_engine_fixture.h"
#include "tests/support/engine/driver_thread.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using namespace tolvin;
using test::EngineFixture;
using ::testing::Each;

// No format is set in these tests, so the graph is prepared for 1 sample and a block runs as 32
// pieces. An exchange between two pieces would show as a block of mixed gains.
constexpr int blockLength = 32;

/** "in" → a chain of length Scale nodes, the first of that gain, the others of 1 → "out". */
DataTree chainOfGain (float gain, int length)
{
    DataTree audio (ids::AudioGraph);
    // The output that the next cable starts from. A chain of 3 gives the cables in → s0, s0 → s1,
    // s1 → s2 and s2 → out, one more than it has nodes.
    juce::String previous ("in");
    for (int i = 0; i < length; ++i)
    {
        const auto name = "s" + juce::String (i);
        // Since the later nodes multiply by 1, the gain heard doesn't depend on the length, which
        // can vary to give graphs of different sizes.
        audio.addChild (test::nodeTree (name, "Scale", { { ids::gain, i == 0 ? gain : 1.0f } }), -1, nullptr);
        audio.addChild (test::cableTree (previous, name + ".audioIn"), -1, nullptr);
        previous = name + ".audioOut";
    }
    audio.addChild (test::cableTree (previous, "out"), -1, nullptr);
    return audio;
}

/** What a driver heard of one block: the gain of its graph, -1 when the
    block did not hold one gain throughout, 0 for silence. */
struct HeardBlock
{
    float gain;
    // Whether the engine's count of missed blocks rose during this block. It tells a missed block
    // from a graph that put out silence.
    bool missed;
};

/** An engine over the test nodes, a chain of that gain installed, and a
    driver thread processing stereo blocks of a ramp from "in" to "out". */
class DrivenEngine
{
public:
    explicit DrivenEngine (float firstGain, int firstLength)
    {
        fixture.engine.setBusLayout (test::stereoInOut());
        fixture.engine.install (chainOfGain (firstGain, firstLength));
        // Reserved before the driver starts, because a growing vector would allocate on the driver
        // thread and disturb the count of real-time calls.
        heard.reserve (1 << 21);
        // The ramp runs from 1 to 32 on the first channel and from 101 to 132 on the second. It
        // contains no zero, which the division in processBlock() relies on.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockLength; ++s)
                in.setSample (c, s, static_cast<float> (1 + s + c * 100));
        // Starts the thread last, when the graph, the input and the reserved recording are all in
        // place.
        driver.emplace ([this] { processBlock(); });
        driver->letBlocksPass (10);
    }

    /** Installs a chain of that gain and length and lets a few blocks pass. */
    void install (float gain, int length)
    {
        fixture.engine.install (chainOfGain (gain, length));
        driver->letBlocksPass (3);
    }

    /** Every block heard; read after the driver stopped. */
    const std::vector<HeardBlock>& getHeard() const { return heard; }

    EngineFixture fixture;

private:
    // Runs on the driver thread. No other thread processes blocks of this engine, so a change of
    // the counter between the two readings belongs to this block.
    void processBlock()
    {
        const juce::dsp::AudioBlock<const float> inputs[] = { juce::dsp::AudioBlock<const float> (in) };
        const juce::dsp::AudioBlock<float> outputs[] = { juce::dsp::AudioBlock<float> (out) };
        const auto missedBefore = fixture.engine.getMissedBlocks();
        fixture.engine.processBlock (BlockContext { blockLength }, inputs, outputs);
        const bool missed = fixture.engine.getMissedBlocks() != missedBefore;

        const auto gain = out.getSample (0, 0) / in.getSample (0, 0);
        bool uniform = true;
        // Exact comparison works because the gains are small whole numbers: the largest product,
        // 101 × 132 = 13332, is exact in a float.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockLength; ++s)
                uniform = uniform && out.getSample (c, s) == gain * in.getSample (c, s);
        if (heard.size() < heard.capacity())
            heard.push_back ({ uniform ? gain : -1.0f, missed });
    }

    juce::AudioBuffer<float> in { 2, blockLength }, out { 2, blockLength };
    std::vector<HeardBlock> heard;

public:
    // Last, so that it stops before what it processes goes.
    std::optional<test::DriverThread> driver;
};

TEST (AudioEngineExchange, EveryBlockIsTheOldGraphsOrTheNewOnesSampleForSampleAcross200InstallsAndRebuilds)
{
    DrivenEngine driven (1.0f, 1);
    auto& fixture = driven.fixture;

    // Gains rise with each install; a rebuild keeps the gain of the tree it rebuilds.
    for (int step = 1; step <= 200; ++step)
    {
        if (step % 2 == 0)
        {
            // Step 2 installs gain 2 with 1 + 14 = 15 nodes, and step 200 installs gain 101. The
            // remainder keeps the length between 1 and 40.
            driven.install (static_cast<float> (1 + step / 2), 1 + (step * 7) % 40);
            continue;
        }
        // Odd steps take turns: 1, 5, 9 and so on rebuild directly, while 3, 7, 11 and so on go
        // through the asynchronous update.
        if (step % 4 == 1)
        {
            fixture.engine.rebuildLocked();
        }
        else
        {
            const auto created = fixture.nodesCreated;
            fixture.engine.triggerAsyncUpdate();
            // The update needs the message loop, and newly created nodes are the sign that it has
            // rebuilt the graph.
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return fixture.nodesCreated > created; }));
        }
        driven.driver->letBlocksPass (3);
    }
    driven.driver->stop();

    float lastGain = 1.0f;
    int missed = 0;
    for (std::size_t i = 0; i < driven.getHeard().size(); ++i)
    {
        const auto& block = driven.getHeard()[i];
        if (block.missed)
        {
            ++missed;
            EXPECT_EQ (block.gain, 0.0f) << "block " << i << ": a missed block is silent";
            continue;
        }
        // lastGain starts at 1, so this also catches -1 for a mixed block and 0 for a silent one
        // that the engine didn't count as missed.
        ASSERT_GE (block.gain, lastGain) << "block " << i << " held a graph older than the one before it, or a mix";
        ASSERT_LE (block.gain, 101.0f) << "block " << i;
        ASSERT_EQ (block.gain, std::floor (block.gain)) << "block " << i << " held no single graph's output";
        lastGain = block.gain;
    }
    EXPECT_EQ (lastGain, 101.0f) << "the last graph was heard";
    EXPECT_LE (missed, 200) << "at most one missed block per exchange";
}

TEST (AudioEngineExchange, AReplacedGraphDiesOnTheMessageThreadAndNeverUnderARunningBlock)
{
    DrivenEngine driven (2.0f, 20);
    for (int i = 0; i < 20; ++i)
        driven.install (3.0f + static_cast<float> (i), 20);

    // The last replaced graph goes at the next update that finds the driver past it.
    const auto& ends = driven.fixture.nodeEnds;
    // 20 installs replace 20 graphs, the first chain and 19 of the new ones, with 20 nodes each.
    // That makes 400 ends, while the last chain installed stays alive.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ends.threads().size() == 20u * 20u; }));
    driven.driver->stop();

    // The test itself runs on the message thread, so its own id is the one expected for each
    // destroyed node.
    EXPECT_THAT (ends.threads(), Each (std::this_thread::get_id()));
    EXPECT_FALSE (ends.destroyedWhileProcessing.load());
}

TEST (AudioEngineExchange, ABlockThatFindsTheLockHeldIsSilentCountedAndReportedOnce)
{
    EngineFixture fixture;
    test::LogCapture log (getGeneralLogger());
    fixture.engine.setBusLayout (test::stereoInOut());
    fixture.engine.install (test::amplifierGraph (2.0f));

    juce::AudioBuffer<float> in (2, blockLength), out (2, blockLength);
    in.clear();
    // Filled with 5 so that silence has to be written by the engine. The input is silent too,
    // which is why the test also checks that the node did not run.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (out.getWritePointer (c), 5.0f, blockLength);
    const juce::dsp::AudioBlock<const float> inputs[] = { juce::dsp::AudioBlock<const float> (in) };
    const juce::dsp::AudioBlock<float> outputs[] = { juce::dsp::AudioBlock<float> (out) };

    // The same thread holds the lock and processes the block, so processBlock() must give up at
    // once: waiting would hang the test.
    fixture.engine.lockGraph();
    fixture.engine.processBlock (BlockContext { blockLength }, inputs, outputs);
    fixture.engine.unlockGraph();

    EXPECT_EQ (fixture.engine.getMissedBlocks(), 1u);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (c), blockLength),
                   juce::Range<float> (0.0f, 0.0f));
    EXPECT_TRUE (fixture.scaleNodes().at (0)->pieceStarts.empty()) << "the graph did not run";

    EXPECT_TRUE (fixture.engine.getMissedBlockReport().report());
    EXPECT_FALSE (fixture.engine.getMissedBlockReport().report()) << "nothing more was missed";
    EXPECT_EQ (log.count ("Audio engine: 1 blocks missed while the graph changed"), 1);
}

TEST (AudioEngineExchange, BlocksMeetingExchangesMissingThemOrFollowingThemMakeNoRealtimeCall)
{
    DrivenEngine driven (1.0f, 8);
    auto& engine = driven.fixture.engine;
    // The lengths cycle through 1 to 9, so the driver meets graphs of changing size.
    for (int i = 0; i < 30; ++i)
        driven.install (static_cast<float> (2 + i), 1 + i % 9);

    const auto missedBefore = engine.getMissedBlocks();
    engine.lockGraph();
    // Holds the lock for 5 ms, long enough for the running driver to come upon it. The ten blocks
    // after the release cover the return to normal processing.
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    engine.unlockGraph();
    driven.driver->letBlocksPass (10);
    driven.driver->stop();

    EXPECT_GT (engine.getMissedBlocks(), missedBefore) << "the driver met the held lock";
    EXPECT_EQ (driven.driver->getRealtimeCalls(), 0u) << "first: " << driven.driver->getFirstRealtimeCall();
}
} // namespace
