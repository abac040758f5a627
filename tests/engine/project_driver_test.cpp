/*
 * Renders audio on a second thread while the test thread adds five nodes to the live graph from
 * Lua, and checks that the pass-through output stays identical to its input. The driver compares
 * what it renders and shares its findings through atomics, so the test can poll the block count
 * while an edit is under way. The driver is joined before the verdict is read.
 */
#include "engine/project.h"
#include "tests/engine/project_fixture.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace tolvin;

constexpr int blockSize = 64;

// A driver thread that renders a stereo ramp from "in" to "out" block by block
// until stopped, comparing every output sample with its input.
class RampDriver
{
public:
    explicit RampDriver (AudioEngine& engineToDrive) : engine (engineToDrive)
    {
        thread = std::thread ([this] { run(); });
    }
    ~RampDriver() { stop(); }

    // A second call does nothing, because a joined thread is no longer joinable. The destructor
    // relies on this after a normal run, and does the joining itself when an ASSERT leaves the
    // test early.
    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    int blocksRendered() const { return blocks.load(); }
    /** The first sample of either channel that differed from its input, or -1. */
    long firstDifference() const { return difference.load(); }

private:
    // Index 2500 gives 0.25 on the left and -0.25 on the right, so swapped channels show up as
    // well as lost, repeated or shifted samples.
    static float inputSample (long index, int channel)
    {
        return static_cast<float> (index % 10000) / 10000.0f * (channel == 0 ? 1.0f : -1.0f);
    }

    void run()
    {
        std::vector<float> input (2 * blockSize), rendered (2 * blockSize);
        float* inputChannels[] = { input.data(), input.data() + blockSize };
        float* outputChannels[] = { rendered.data(), rendered.data() + blockSize };
        const juce::dsp::AudioBlock<const float> inputs[] { { inputChannels, 2, blockSize } };
        const juce::dsp::AudioBlock<float> outputs[] { { outputChannels, 2, blockSize } };

        for (long start = 0; ! stopping; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    inputChannels[channel][i] = inputSample (start + i, channel);

            BlockContext context;
            context.numSamples = blockSize;
            context.timeInSamples = start;
            engine.processBlock (context, inputs, outputs);

            // Once a difference is stored the loop no longer runs, so the earliest index survives
            // later blocks.
            for (int i = 0; i < blockSize && difference.load() < 0; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    if (outputChannels[channel][i] != inputChannels[channel][i])
                        difference.store (start + i);
            // Counted after the comparison, so blocks the test has waited for have also been
            // checked.
            ++blocks;
        }
    }

    AudioEngine& engine;
    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 };
    std::atomic<long> difference { -1 };
    std::thread thread;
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
        const auto before = driver.blocksRendered();
        test::evalLua (project.getRuntime().getState(),
                       "app.audio.extra" + std::to_string (i)
                           + " = require ('tolvin.audio').Node { nodeType = 'DualMonoSplitter' }");
        // Let the reinstall and a few blocks after it pass.
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return driver.blocksRendered() > before + 8; }));
        // The driver is not paced and may finish nine blocks almost at once, so the message thread
        // also gets a fixed time to act on the edit.
        test::pumpMessagesFor (std::chrono::milliseconds (2 * AudioEngine::updateIntervalMs));
    }
    driver.stop();

    EXPECT_EQ (driver.firstDifference(), -1);
    // The names are copied under the lock and checked after it is released. They show that the new
    // nodes really joined the processing order; without that, an unbroken output would prove
    // little.
    engine.lockGraph();
    juce::StringArray names;
    for (const auto* node : engine.getGraph().getProcessingOrder())
        names.add (engine.getGraph().getNodeName (*node));
    engine.unlockGraph();
    for (int i = 0; i < added; ++i)
        EXPECT_TRUE (names.contains ("extra" + juce::String (i))) << names.joinIntoString (", ");
}
} // namespace
