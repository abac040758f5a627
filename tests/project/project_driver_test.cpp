/*
 * Checks that audio runs on unbroken while a script adds nodes to the graph being rendered.
 * RampDriver renders on a thread of its own and compares output with input, while the test thread
 * evaluates Lua and pumps messages. The threads share the engine, and the driver reports back
 * through an atomic and its block count. The format has to be set before the driver is made, since
 * rendering starts in its constructor.
 */
#include "project/project.h"
#include "tests/project/project_fixture.h"
#include "tests/support/engine/driver_thread.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
using namespace tolvin;

constexpr int blockSize = 64;

// A driver that renders a stereo ramp from "in" to "out" block by block
// until stopped, comparing every output sample with its input; a block the
// engine counted as missed must be silent instead.
class RampDriver
{
public:
    explicit RampDriver (AudioEngine& engineToDrive) : engine (engineToDrive) {}

    void stop() { thread.stop(); }
    int blocksRendered() const { return thread.blocks(); }
    /** The first sample of either channel that differed from its input, or -1. */
    long firstDifference() const { return difference.load(); }

private:
    static float inputSample (long index, int channel)
    {
        // The ramp repeats after 10000 samples: index 12345 gives 0.2345 on channel 0 and -0.2345
        // on channel 1. The opposite signs expose swapped channels, and as only multiples of 10000
        // give zero, unexpected silence shows up too.
        return static_cast<float> (index % 10000) / 10000.0f * (channel == 0 ? 1.0f : -1.0f);
    }

    void renderBlock()
    {
        float* inputChannels[] = { input.data(), input.data() + blockSize };
        float* outputChannels[] = { rendered.data(), rendered.data() + blockSize };
        const juce::dsp::AudioBlock<const float> inputs[] { { inputChannels, 2, blockSize } };
        const juce::dsp::AudioBlock<float> outputs[] { { outputChannels, 2, blockSize } };

        for (int i = 0; i < blockSize; ++i)
            for (int channel = 0; channel < 2; ++channel)
                inputChannels[channel][i] = inputSample (start + i, channel);

        BlockContext context;
        context.numSamples = blockSize;
        context.timeInSamples = start;
        // The counter is read on both sides of the call, so a change tells that this very block
        // was missed and has to be silent.
        const auto missedBefore = engine.getMissedBlocks();
        engine.processBlock (context, inputs, outputs);
        const bool missed = engine.getMissedBlocks() != missedBefore;

        // Once a difference is stored, the condition ends this loop and keeps later blocks from
        // being compared, so the first index stays. Sample 5 of the third block is stored as 128 +
        // 5 = 133.
        for (int i = 0; i < blockSize && difference.load() < 0; ++i)
            for (int channel = 0; channel < 2; ++channel)
                if (outputChannels[channel][i] != (missed ? 0.0f : inputChannels[channel][i]))
                    difference.store (start + i);
        // Missed blocks advance the position too, so the ramp goes on as if they had been heard.
        start += blockSize;
    }

    AudioEngine& engine;
    // Both channels lie one after the other: samples 0 to 63 are channel 0, 64 to 127 channel 1.
    std::vector<float> input = std::vector<float> (2 * blockSize), rendered = std::vector<float> (2 * blockSize);
    long start = 0;
    std::atomic<long> difference { -1 };
    // Last: it starts rendering at once.
    test::DriverThread thread { [this] { renderBlock(); } };
};

class ProjectDriverTest : public test::ProjectFixture
{
};

TEST_F (ProjectDriverTest, NodesAddedFromLuaWhileADriverRendersKeepTheOutputContinuous)
{
    const AudioBusLayout stereoThrough { { { "in", 1 } }, { { "out", 1 } }, {} };
    auto& project = makeProject (R"(
local audio = require ("tolvin.audio")
app.audio = audio.AudioGraph { cable = audio.Cable { from = "in", to = "out" } }
)",
                                 stereoThrough);
    auto& engine = project.getEngine();
    engine.setProcessingFormat (48000.0, blockSize);
    ASSERT_TRUE (engine.getGraph().isPrepared());

    RampDriver driver (engine);
    constexpr int added = 5;
    for (int i = 0; i < added; ++i)
    {
        // Read before the script runs, so that the wait below covers at least nine blocks finished
        // after this point.
        const auto before = driver.blocksRendered();
        test::evalLua (project.getRuntime().getState(),
                       "app.audio.extra" + std::to_string (i)
                           + " = require ('tolvin.audio').Node { nodeType = 'DualMonoSplitter' }");
        // Let the reinstall and a few blocks after it pass.
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return driver.blocksRendered() > before + 8; }));
        test::pumpMessagesFor (std::chrono::milliseconds (2 * AudioEngine::updateIntervalMs));
    }
    // Stopped before the checks, so that no further block can change the results while they are
    // read.
    driver.stop();

    EXPECT_EQ (driver.firstDifference(), -1);
    EXPECT_LE (engine.getMissedBlocks(), static_cast<std::uint64_t> (added)) << "at most one per reinstall";
    // The names are copied out under the lock, and the expectations run after it is released.
    engine.lockGraph();
    juce::StringArray names;
    for (const auto* node : engine.getGraph().getProcessingOrder())
        names.add (engine.getGraph().getNodeName (*node));
    engine.unlockGraph();
    for (int i = 0; i < added; ++i)
        EXPECT_TRUE (names.contains ("extra" + juce::String (i))) << names.joinIntoString (", ");
}
} // namespace
