#include "dsp/blocks/gain_ramp.h"
#include "tests/support/test_signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace
{
using tolvin::dsp::applyGainRamp;
using tolvin::dsp::LinearRamp;
using tolvin::test::Signal;

LinearRamp rampFrom (float start, float target, int length)
{
    LinearRamp ramp;
    ramp.setRampLength (length);
    ramp.setCurrentAndTargetValue (start);
    ramp.setTargetValue (target);
    return ramp;
}

/** The signal times the ramp, in place, in blocks of the lengths in turn. */
Signal applyInBlocks (LinearRamp ramp, Signal signal, std::initializer_list<std::size_t> lengths)
{
    std::size_t start = 0;
    for (auto length = lengths.begin(); start < signal[0].size();)
    {
        const auto n = std::min (*length, signal[0].size() - start);
        float* channels[] = { signal[0].data() + start, signal[1].data() + start };
        applyGainRamp (ramp, juce::dsp::AudioBlock<float> (channels, 2, n));
        start += n;
        if (std::next (length) != lengths.end())
            ++length;
    }
    return signal;
}

// The gains are the ramp's own values, sample for sample, over any split of
// blocks, whatever the target after the ramp.
TEST (GainRamp, MultipliesByTheRampsValues)
{
    const auto input = tolvin::test::noise (2, 600, 21);
    for (const auto target : { 0.0f, 1.0f, 0.3f })
    {
        auto reference = rampFrom (2.0f, target, 220);
        std::vector<float> gains (600);
        float* gainChannel[] = { gains.data() };
        reference.fill (juce::dsp::AudioBlock<float> (gainChannel, 1, 600));

        const auto whole = applyInBlocks (rampFrom (2.0f, target, 220), input, { 600 });
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 600; ++i)
                ASSERT_EQ (whole[c][i], input[c][i] * gains[i]) << "target " << target << ", sample " << i;

        EXPECT_EQ (applyInBlocks (rampFrom (2.0f, target, 220), input, { 1, 7, 128 }), whole) << target;
    }
}

// After the ramp: a gain of 1 leaves an in-place block as it is and copies
// into a separate one; a gain of 0 clears even non-finite samples.
TEST (GainRamp, ConstantGains)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> samples { 1.5f, -0.0f, nan, 4.0f };
    float* channel[] = { samples.data() };
    juce::dsp::AudioBlock<float> block (channel, 1, 4);

    auto unity = rampFrom (1.0f, 1.0f, 10);
    applyGainRamp (unity, block);
    EXPECT_EQ (samples[0], 1.5f);
    EXPECT_TRUE (std::signbit (samples[1]));
    EXPECT_TRUE (std::isnan (samples[2]));

    std::vector<float> copy (4, 9.0f);
    float* copyChannel[] = { copy.data() };
    juce::dsp::AudioBlock<float> copyBlock (copyChannel, 1, 4);
    applyGainRamp (unity, juce::dsp::ProcessContextNonReplacing<float> (block, copyBlock));
    EXPECT_EQ (copy[3], 4.0f);
    EXPECT_TRUE (std::isnan (copy[2]));

    auto silence = rampFrom (0.0f, 0.0f, 10);
    applyGainRamp (silence, block);
    EXPECT_THAT (samples, ::testing::Each (0.0f));
}

TEST (GainRamp, EmptyBlockAdvancesNothing)
{
    auto ramp = rampFrom (0.0f, 1.0f, 4);
    float unused = 3.0f;
    float* channel[] = { &unused };
    applyGainRamp (ramp, juce::dsp::AudioBlock<float> (channel, 1, 0));
    EXPECT_EQ (unused, 3.0f);
    EXPECT_EQ (ramp.getNextValue(), 0.25f);
}
} // namespace
