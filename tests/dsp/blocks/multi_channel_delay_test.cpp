#include "dsp/blocks/multi_channel_delay.h"
#include "tests/support/case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <string>
#include <tuple>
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

INSTANTIATE_TEST_SUITE_P (Cases, MultiChannelDelayMatchesHistory, ::testing::ValuesIn (delayCases),
                          tolvin::test::NameFromWhat {});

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

/** A stereo stream whose samples all differ: t + 1 in the first channel and
    −(t + 1) in the second, at time t. */
juce::AudioBuffer<float> makeStereoStream (int length)
{
    juce::AudioBuffer<float> stream (2, length);
    for (int t = 0; t < length; ++t)
    {
        stream.setSample (0, t, static_cast<float> (t + 1));
        stream.setSample (1, t, -static_cast<float> (t + 1));
    }
    return stream;
}

/** Runs the stream through the delay in place, as consecutive blocks of the
    given length (the last one shorter when it does not divide the stream). */
void processInBlocks (MultiChannelDelay& delay, juce::AudioBuffer<float>& stream, std::size_t blockLength)
{
    juce::dsp::AudioBlock<float> whole (stream);
    for (std::size_t start = 0; start < whole.getNumSamples(); start += blockLength)
    {
        auto block = whole.getSubBlock (start, std::min (blockLength, whole.getNumSamples() - start));
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

using MultiChannelDelayProcess = ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>;

// Whatever the block length against the delay, both channels come out as the
// input shifted by exactly the delay, zeros first, without a seam between
// blocks; a delay of 0 leaves the lines empty and the input unchanged.
TEST_P (MultiChannelDelayProcess, DelaysTheStreamSeamlessly)
{
    const auto [delayLength, blockLength] = GetParam();
    constexpr int streamLength = 3001;

    MultiChannelDelay delay;
    delay.setMaximumDelay (delayLength);
    const auto input = makeStereoStream (streamLength);
    auto stream = input;
    processInBlocks (delay, stream, blockLength);

    const auto shift = static_cast<int> (delayLength);
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < streamLength; ++t)
            ASSERT_EQ (stream.getSample (c, t), t >= shift ? input.getSample (c, t - shift) : 0.0f)
                << "channel " << c << ", sample " << t;
}

INSTANTIATE_TEST_SUITE_P (DelaysAndBlockLengths, MultiChannelDelayProcess,
                          ::testing::Combine (::testing::Values<std::size_t> (0, 1, 100, 128, 129, 1500),
                                              ::testing::Values<std::size_t> (1, 128, 129, 1000)),
                          [] (const auto& info)
                          {
                              return "delay_" + std::to_string (std::get<0> (info.param)) + "_blocks_of_"
                                     + std::to_string (std::get<1> (info.param));
                          });

struct ResizeCase
{
    const char* what;
    std::size_t newLength;
    std::vector<float> expected;
};

const ResizeCase resizeCases[] = {
    { "the same length keeps the past", 3, { 2, 3, 4, 5, 6, 7 } },
    { "a longer line starts from silence", 5, { 0, 0, 0, 0, 0, 5 } },
    { "a shorter line starts from silence", 2, { 0, 0, 5, 6, 7, 8 } },
};

using MultiChannelDelayResize = ::testing::TestWithParam<ResizeCase>;

// Sizing the lines again between blocks: the current length goes on where the
// last block ended, another one forgets what the line held.
TEST_P (MultiChannelDelayResize, KeepsOrClearsThePast)
{
    const auto& c = GetParam();
    MultiChannelDelay delay;
    delay.setMaximumDelay (3);

    const auto processMono = [&delay] (std::vector<float>& samples)
    {
        float* channels[] = { samples.data() };
        juce::dsp::AudioBlock<float> block (channels, 1, samples.size());
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));
    };

    std::vector<float> samples { 1, 2, 3, 4 };
    processMono (samples);
    ASSERT_THAT (samples, ElementsAre (0, 0, 0, 1));

    delay.setMaximumDelay (c.newLength);
    samples = { 5, 6, 7, 8, 9, 10 };
    processMono (samples);
    EXPECT_THAT (samples, ElementsAreArray (c.expected));
}

INSTANTIATE_TEST_SUITE_P (Cases, MultiChannelDelayResize, ::testing::ValuesIn (resizeCases),
                          tolvin::test::NameFromWhat {});
} // namespace
