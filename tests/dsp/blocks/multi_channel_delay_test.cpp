#include "dsp/blocks/multi_channel_delay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using tolvin::dsp::MultiChannelDelay;

struct DelayCase
{
    const char* what;
    std::size_t capacity;
    std::size_t delay;
    std::vector<std::size_t> blockLengths;
    bool inPlace;
};

const DelayCase delayCases[] = {
    { "three samples late over blocks of two", 3, 3, { 2, 2, 2, 2, 2 }, false },
    { "three samples late over blocks of two in place", 4, 3, { 2, 2, 2, 2, 2 }, true },
    { "blocks shorter than the delay", 11, 10, { 3, 3, 3, 3, 3, 3 }, false },
    { "blocks longer than the line", 5, 4, { 13, 1, 9, 6 }, false },
    { "a line longer than the delay", 20, 7, { 6, 9, 1, 17, 20, 21 }, false },
    { "empty blocks", 3, 2, { 0, 1, 0, 4, 0 }, false },
    { "no delay copies the input", 1, 0, { 5, 3 }, false },
    { "no delay and no line", 0, 0, { 4, 2 }, false },
    { "in place over chunks of one hundred twenty eight", 65, 64, { 300, 300, 7 }, true },
    { "in place with a delay longer than a chunk", 201, 200, { 300, 5, 130, 256 }, true },
    { "in place without delay", 1, 0, { 300 }, true },
};

class MultiChannelDelayMatchesHistory : public ::testing::TestWithParam<DelayCase>
{
};

// Block by block, the output must be the whole input stream so far shifted by
// the delay (zeros before the start), and between blocks the line must hold
// the newest samples as its state documents them, whatever the block lengths.
TEST_P (MultiChannelDelayMatchesHistory, SampleForSample)
{
    const auto& c = GetParam();

    MultiChannelDelay::ChannelState state;
    state.resize (c.capacity);
    std::vector<float> history;

    for (std::size_t b = 0; b < c.blockLengths.size(); ++b)
    {
        const auto length = c.blockLengths[b];
        std::vector<float> input, expected;
        for (std::size_t i = 0; i < length; ++i)
        {
            const auto time = history.size();
            history.push_back (static_cast<float> (time + 1));
            input.push_back (history.back());
            expected.push_back (time >= c.delay ? history[time - c.delay] : 0.0f);
        }

        std::vector<float> output (length, -1.0f);
        if (c.inPlace)
        {
            output = input;
            MultiChannelDelay::processChannel (state, output.data(), output.data(), length, c.delay);
        }
        else
        {
            MultiChannelDelay::processChannel (state, input.data(), output.data(), length, c.delay);
        }
        EXPECT_THAT (output, ElementsAreArray (expected)) << "block " << b;

        ASSERT_EQ (state.buffer.size(), c.capacity);
        for (std::size_t i = 0; i < c.capacity; ++i)
        {
            const auto held = state.buffer[(state.writeIndex + i) % c.capacity];
            const auto want = i < history.size() ? history[history.size() - 1 - i] : 0.0f;
            EXPECT_EQ (held, want) << "block " << b << ", " << i + 1 << " samples back";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, MultiChannelDelayMatchesHistory, ::testing::ValuesIn (delayCases),
    [] (const auto& info)
    {
        auto name =
            juce::String (info.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ");
        return name.replaceCharacter (' ', '_').toStdString();
    });

TEST (MultiChannelDelay, ClearForgetsThePastAndKeepsTheCapacity)
{
    MultiChannelDelay::ChannelState state;
    state.resize (3);
    std::vector<float> samples { 1, 2, 3, 4 };
    MultiChannelDelay::processChannel (state, samples.data(), samples.data(), samples.size(), 2);

    state.clear();
    EXPECT_THAT (state.buffer, ElementsAre (0, 0, 0));
    EXPECT_EQ (state.writeIndex, 0u);

    samples = { 5, 6, 7 };
    MultiChannelDelay::processChannel (state, samples.data(), samples.data(), samples.size(), 2);
    EXPECT_THAT (samples, ElementsAre (0, 0, 5));
}
} // namespace
