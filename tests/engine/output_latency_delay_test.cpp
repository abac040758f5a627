/*
 * Checks the delay line that keeps a bypassed output in time with a latency of 150 samples. The
 * input counts upwards across blocks, so each delayed sample tells by its value which input sample
 * it came from. A block is either recorded, which stores the input and leaves the output alone, or
 * passed through the delay, which stores the output's samples and replaces them with older ones.
 * Both feed the same lines, so a test can switch from one to the other and expect an unbroken
 * sequence.
 */
#include "engine/output_latency_delay.h"
#include "tests/support/engine/test_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using test::TestGraph;
using ::testing::Each;

// Twice the delay, so that one block can be longer than the whole delay line.
constexpr std::size_t maxBlock = 300;
constexpr std::size_t delay = 150;

/** A stereo output delayed by 150 samples, and an input that counts up
    from 1 across blocks on its left channel (and negated on its right). */
struct DelayFixture
{
    // Runs after the members below are made, since both sources have to be in the graph before it
    // prepares them.
    DelayFixture() { graph.prepareSources(); }

    /** Begins a block of that length with the next input samples. */
    void nextBlock (std::size_t numSamples)
    {
        graph.beginBlock (static_cast<int> (numSamples));
        for (std::size_t i = 0; i < numSamples; ++i)
        {
            // Incremented before use, so the first sample is 1 and a 0 in the output can only be
            // silence. The right channel is negated so that swapped channels would show.
            const auto value = static_cast<float> (++samplesSent);
            input.getWritePointer (0)[i] = value;
            input.getWritePointer (1)[i] = -value;
        }
    }

    /** The bypassed block: the input passed to the output, then delayed. */
    void passDelayed()
    {
        output.copyFrom (input);
        delayLine.delayOutput();
    }

    /** The left input `delay` samples back over the current block (0 before the first sample). */
    std::vector<float> expectedLeft() const
    {
        // Example: after two blocks of 100, samplesSent is 200. For i = 0 the sum is 200 - 100 + 1
        // - 150 = -49, which becomes 0, and for i = 50 it is 1, the first input sample.
        std::vector<float> expected;
        const auto numSamples = static_cast<int> (output.getNumSamples());
        for (int i = 0; i < numSamples; ++i)
            expected.push_back (
                std::max (0.0f, static_cast<float> (samplesSent - numSamples + i + 1 - static_cast<int> (delay))));
        return expected;
    }

    // The order of these members matters: the sources come from the graph, and the delay line
    // takes the output as it is constructed.
    TestGraph graph { maxBlock };
    AudioOutput& input = graph.addSource (ChannelLayout::stereo);
    AudioOutput& output = graph.addSource (ChannelLayout::stereo);
    OutputLatencyDelay delayLine { output, delay };
    int samplesSent = 0;
};

struct BlockPattern
{
    const char* name;
    std::vector<std::size_t> recorded;
    std::vector<std::size_t> delayed;
};

class OutputLatencyDelayBlocks : public ::testing::TestWithParam<BlockPattern>
{
};

TEST_P (OutputLatencyDelayBlocks, RecordingKeepsTheLinesInStepWithTheInput)
{
    DelayFixture f;
    // Nothing is checked in this loop, since recording produces no output. Its effect shows in the
    // blocks after it.
    for (const auto length : GetParam().recorded)
    {
        f.nextBlock (length);
        f.delayLine.record (&f.input);
    }

    for (const auto length : GetParam().delayed)
    {
        f.nextBlock (length);
        f.passDelayed();
        EXPECT_EQ (TestGraph::read (f.output, 0), f.expectedLeft()) << "after " << f.samplesSent;
        // Silent samples become -0.0 here, which compares equal to 0.0.
        auto right = f.expectedLeft();
        for (auto& sample : right)
            sample = -sample;
        EXPECT_EQ (TestGraph::read (f.output, 1), right);
    }
}

// The block lengths pick out edges. The short blocks record 144 samples, so the first delayed
// block of 7 ends on input sample 1, the 151st position. Lengths of 300 and 299 each overrun the
// line, where just the newest 150 samples matter, and empty blocks must not move it.
INSTANTIATE_TEST_SUITE_P (Patterns, OutputLatencyDelayBlocks,
                          ::testing::Values (BlockPattern { "nothingRecorded", {}, { 100, 100, 100 } },
                                             BlockPattern { "shortBlocks", { 1, 7, 128, 7, 1 }, { 7, 1, 128, 200 } },
                                             BlockPattern { "longerThanTheDelay", { 300, 299 }, { 300 } },
                                             BlockPattern { "emptyBlocksBetween", { 0, 90, 0, 90 }, { 0, 150 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (OutputLatencyDelay, AChannelTheInputLacksRecordsSilence)
{
    DelayFixture f;
    f.nextBlock (delay);
    f.delayLine.record (&f.input);

    auto& monoInput = f.graph.addSource (ChannelLayout::mono);
    // The mono source was added after the fixture prepared the graph, so the graph has to prepare
    // again before its next block.
    f.graph.prepareSources();
    f.graph.beginBlock (delay);
    TestGraph::fill (monoInput, 5.0f);
    // As long as the delay, so this block replaces all that the stereo input had left in both
    // lines.
    f.delayLine.record (&monoInput);

    f.graph.beginBlock (delay);
    TestGraph::fill (f.output, 0.0f);
    f.delayLine.delayOutput();
    EXPECT_THAT (TestGraph::read (f.output, 0), Each (5.0f));
    EXPECT_THAT (TestGraph::read (f.output, 1), Each (0.0f)) << "not the older stereo input";
}

TEST (OutputLatencyDelay, ClearingAndASilentOutputLeaveNothingToReplay)
{
    DelayFixture f;
    f.nextBlock (delay);
    f.delayLine.record (&f.input);

    f.nextBlock (delay);
    // The output is marked silent after the block began, and the delay then leaves it so, although
    // 150 samples are waiting.
    f.output.setSilent();
    f.delayLine.delayOutput();
    EXPECT_THAT (TestGraph::read (f.output, 0), Each (0.0f));

    f.nextBlock (delay);
    f.passDelayed();
    // The samples recorded two blocks ago start at 1 and come out now, so the silent block did not
    // move the line.
    EXPECT_EQ (TestGraph::read (f.output, 0).front(), 1.0f) << "a silent block neither plays nor records";

    // The block before filled the line with new samples, so without the clear the next block would
    // replay them.
    f.delayLine.clear();
    f.nextBlock (delay);
    f.passDelayed();
    EXPECT_THAT (TestGraph::read (f.output, 0), Each (0.0f));
}
} // namespace
