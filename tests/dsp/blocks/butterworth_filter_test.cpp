#include "dsp/blocks/butterworth_filter.h"

#include "tests/support/realtime_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Filter = tolvin::dsp::ButterworthFilter<2>;
using ::testing::Each;
using ::testing::Eq;

Filter makeFilter (int mode, float frequency, std::size_t numSections, double sampleRate)
{
    Filter filter;
    filter.mode = mode;
    filter.frequency = frequency;
    filter.design.resize (numSections);
    filter.prepare ({ sampleRate, 128, 2 });
    return filter;
}

/** A short stereo test signal: an impulse on the left, noise on the right. */
juce::AudioBuffer<float> makeSignal (int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    signal.clear();
    signal.setSample (0, 0, 1.0f);
    juce::Random random (7);
    for (int i = 0; i < numSamples; ++i)
        signal.setSample (1, i, random.nextFloat() * 2.0f - 1.0f);
    return signal;
}

/** The cascade's response worked out in double precision from the design,
    as direct-form difference equations. */
std::vector<double> referenceResponse (const Filter& filter, const float* input, int numSamples)
{
    std::vector<double> signal (input, input + numSamples);
    for (const auto& s : filter.design)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : signal)
        {
            const auto y = s.num2 * v + s.num1 * x1 + s.num0 * x2 - s.den1 * y1 - s.den0 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return signal;
}

void processInBlocks (Filter& filter, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (
            static_cast<std::size_t> (start),
            static_cast<std::size_t> (std::min (blockSize, buffer.getNumSamples() - start)));
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

// The float cascade follows the double-precision design, sample for sample,
// for both modes and several orders, in each channel, across blocks.
TEST (ButterworthFilter, FollowsItsDesignInEveryChannel)
{
    for (const auto mode : { Filter::lowPass, Filter::highPass })
        for (const std::size_t numSections : { 1u, 2u, 4u })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", " << numSections << " sections");
            auto filter = makeFilter (mode, 2000.0f, numSections, 48000.0);
            const auto input = makeSignal (1000);
            auto output = input;
            processInBlocks (filter, output, 100);

            for (int c = 0; c < 2; ++c)
            {
                const auto expected = referenceResponse (filter, input.getReadPointer (c), 1000);
                for (int i = 0; i < 1000; ++i)
                    ASSERT_NEAR (output.getSample (c, i), expected[static_cast<std::size_t> (i)], 1e-5)
                        << "channel " << c << ", sample " << i;
            }
        }
}

// Separate input and output blocks give what copying the input and filtering
// in place gives, and leave the input as it was.
TEST (ButterworthFilter, SeparateBlocksMatchInPlace)
{
    auto inPlace = makeFilter (Filter::lowPass, 5000.0f, 3, 44100.0);
    auto separate = inPlace;
    const auto input = makeSignal (256);

    auto expected = input;
    processInBlocks (inPlace, expected, 256);

    juce::AudioBuffer<float> output (2, 256);
    juce::dsp::AudioBlock<float> outputBlock (output);
    separate.process (
        juce::dsp::ProcessContextNonReplacing<float> (juce::dsp::AudioBlock<const float> (input), outputBlock));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
    EXPECT_EQ (input.getSample (0, 0), 1.0f);
}

// A one-channel block runs on state pair 0 only; the second channel's state
// stays at rest.
TEST (ButterworthFilter, OneChannelBlockTouchesOnlyTheFirstStatePair)
{
    auto filter = makeFilter (Filter::lowPass, 1000.0f, 2, 48000.0);
    std::vector<float> samples (64, 0.5f);
    float* channels[] = { samples.data() };
    juce::dsp::AudioBlock<float> block (channels, 1, samples.size());
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (const auto& s : filter.sections)
    {
        EXPECT_NE (s.s1[0], 0.0f);
        EXPECT_EQ (s.s1[1], 0.0f);
        EXPECT_EQ (s.s2[1], 0.0f);
    }
}

// Changing the order from 3 sections to 1 and back restarts from silence: the
// filter then answers exactly as a newly made one.
TEST (ButterworthFilter, ChangingTheOrderRestartsFromSilence)
{
    auto filter = makeFilter (Filter::highPass, 300.0f, 3, 48000.0);
    auto warmUp = makeSignal (200);
    processInBlocks (filter, warmUp, 64);

    filter.design.resize (1);
    filter.updateCoefficients();
    processInBlocks (filter, warmUp, 64);
    filter.design.resize (3);
    filter.updateCoefficients();

    for (const auto& s : filter.sections)
    {
        EXPECT_THAT (s.s1, Each (Eq (0.0f)));
        EXPECT_THAT (s.s2, Each (Eq (0.0f)));
    }

    auto fresh = makeFilter (Filter::highPass, 300.0f, 3, 48000.0);
    auto fromChanged = makeSignal (300);
    auto fromFresh = fromChanged;
    processInBlocks (filter, fromChanged, 128);
    processInBlocks (fresh, fromFresh, 128);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (fromChanged.getSample (1, i), fromFresh.getSample (1, i)) << "sample " << i;
}

// A mode that is neither low- nor high-pass keeps the design it had, even
// with a new frequency, and still clears the state.
TEST (ButterworthFilter, UnknownModeKeepsThePreviousDesign)
{
    auto filter = makeFilter (Filter::lowPass, 1000.0f, 2, 48000.0);
    const auto before = filter.sections;
    auto warmUp = makeSignal (50);
    processInBlocks (filter, warmUp, 50);

    filter.mode = 7;
    filter.frequency = 5000.0f;
    filter.updateCoefficients();

    ASSERT_EQ (filter.sections.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
    {
        const auto& s = filter.sections[k];
        EXPECT_EQ (s.b0, before[k].b0);
        EXPECT_EQ (s.a1, before[k].a1);
        EXPECT_EQ (s.a2, before[k].a2);
        EXPECT_THAT (s.s1, Each (Eq (0.0f)));
    }
}

// A block of NaN or infinite input leaves no such state behind: the next
// block with finite input is finite again, in every section and channel.
TEST (ButterworthFilter, NonFiniteInputLeavesNothingBehind)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto filter = makeFilter (Filter::lowPass, 1000.0f, 3, 48000.0);
        juce::AudioBuffer<float> buffer (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), bad, 64);
        processInBlocks (filter, buffer, 64);

        auto finite = makeSignal (64);
        processInBlocks (filter, finite, 64);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (finite.getSample (c, i))) << bad << ": channel " << c << ", sample " << i;
    }
}

TEST (ButterworthFilter, ProcessesWithoutAllocating)
{
    auto filter = makeFilter (Filter::lowPass, 1000.0f, 4, 48000.0);
    auto buffer = makeSignal (128);
    juce::AudioBuffer<float> output (2, 128);
    juce::dsp::AudioBlock<float> outputBlock (output);
    juce::dsp::AudioBlock<float> inPlace (buffer);

    tolvin::test::ScopedRealtimeCallCounter allocations;
    filter.process (
        juce::dsp::ProcessContextNonReplacing<float> (juce::dsp::AudioBlock<const float> (buffer), outputBlock));
    filter.process (juce::dsp::ProcessContextReplacing<float> (inPlace));
    EXPECT_EQ (allocations.getAllocationCount(), 0u);
}
} // namespace
