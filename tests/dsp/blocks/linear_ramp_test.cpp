/*
 * Tests a linear ramp that fills whole blocks, against JUCE's per-sample smoother and against
 * hand-computed values. A ramp is set up by its length, then its start, then its target; each fill
 * or getNextValue call moves it on, and its state carries over to the next block. Comparisons are
 * exact, because block boundaries must not change a single bit of the output. A second table
 * covers which small changes of the target count as new ones.
 */
#include "dsp/blocks/linear_ramp.h"
#include "tests/support/case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using tolvin::dsp::LinearRamp;

/** One block: the target set before it and its length. */
struct Block
{
    float target;
    std::size_t length;
};

// One run of the ramp: the settings before the first block, then the blocks in order.
struct RampCase
{
    const char* what;
    float start;
    // In samples; 0 means that a new target is taken at once.
    int rampLength;
    std::vector<Block> blocks;
};

// Worked example, the new target midway: from 0 to 1 in 5 steps the ramp stands at 0.6 after 3
// samples. The target -1 then starts 5 new steps of -0.32, giving 0.28, -0.04, -0.36 and -0.68 in
// the second block and -1 on the first sample of the third.
const RampCase rampCases[] = {
    { "a ramp inside one block", 0.0f, 4, { { 1.0f, 8 } } },
    { "steps that do not add up exactly", 0.1f, 7, { { 0.7f, 3 }, { 0.7f, 3 }, { 0.7f, 3 } } },
    { "downwards over many blocks", 3.0f, 240, { { -2.5f, 64 }, { -2.5f, 64 }, { -2.5f, 64 }, { -2.5f, 64 } } },
    { "large values", 16'000'000.0f, 5, { { -3.0f, 2 }, { -3.0f, 2 }, { -3.0f, 2 } } },
    { "a new target midway starts a new ramp from there", 0.0f, 5, { { 1.0f, 3 }, { -1.0f, 4 }, { -1.0f, 4 } } },
    { "the same target midway changes nothing", 0.0f, 6, { { 2.0f, 2 }, { 2.0f, 2 }, { 2.0f, 4 } } },
    { "empty blocks advance nothing", 0.25f, 3, { { 0.5f, 0 }, { 0.5f, 1 }, { 0.5f, 0 }, { 0.5f, 5 } } },
    { "a ramp of one sample", 0.0f, 1, { { 0.3f, 2 }, { 0.6f, 1 } } },
    { "no ramp: targets are taken at once", 1.0f, 0, { { 2.0f, 3 }, { -4.0f, 3 } } },
};

class LinearRampMatchesJuce : public ::testing::TestWithParam<RampCase>
{
};

// Block by block the ramp must give exactly the values of
// juce::SmoothedValue<float>'s getNextValue, in every channel.
TEST_P (LinearRampMatchesJuce, SampleForSample)
{
    const auto& c = GetParam();

    juce::SmoothedValue<float> reference;
    reference.reset (c.rampLength);
    reference.setCurrentAndTargetValue (c.start);

    LinearRamp ramp;
    ramp.setRampLength (c.rampLength);
    ramp.setCurrentAndTargetValue (c.start);

    for (std::size_t b = 0; b < c.blocks.size(); ++b)
    {
        const auto& block = c.blocks[b];
        // The target is set before every block even when it has not changed, as a repeated target
        // must not restart the ramp.
        reference.setTargetValue (block.target);
        ramp.setTargetValue (block.target);

        std::vector<float> left (block.length), right (block.length);
        float* channels[] = { left.data(), right.data() };
        ramp.fill ({ channels, 2, block.length });

        std::vector<float> expected;
        // One reference value per sample serves both channels: the ramp advances by samples, not
        // by samples times channels.
        for (std::size_t i = 0; i < block.length; ++i)
            expected.push_back (reference.getNextValue());

        EXPECT_THAT (left, ElementsAreArray (expected)) << "block " << b;
        EXPECT_THAT (right, ElementsAreArray (expected)) << "block " << b;
        EXPECT_EQ (ramp.getCurrentValue(), reference.getCurrentValue()) << "block " << b;
        EXPECT_EQ (ramp.isRamping(), reference.isSmoothing()) << "block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, LinearRampMatchesJuce, ::testing::ValuesIn (rampCases), tolvin::test::NameFromWhat {});

TEST (LinearRamp, RampEndsOnTheTargetAndHoldsIt)
{
    LinearRamp ramp;
    ramp.setRampLength (4);
    ramp.setTargetValue (1.0f);
    EXPECT_TRUE (ramp.isRamping());

    std::vector<float> samples (8);
    float* channels[] = { samples.data() };
    ramp.fill ({ channels, 1, 8 });

    // The first sample is already one step on from 0, so a ramp of 4 steps reaches its target on
    // the fourth sample, not the fifth.
    EXPECT_THAT (samples, ElementsAre (0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.getTargetValue(), 1.0f);
}

TEST (LinearRamp, AShortRegionLeavesTheRampHalfWay)
{
    LinearRamp ramp;
    ramp.setRampLength (4);
    ramp.setTargetValue (1.0f);

    std::vector<float> samples (2);
    float* channels[] = { samples.data() };
    ramp.fill ({ channels, 1, 2 });

    EXPECT_THAT (samples, ElementsAre (0.25f, 0.5f));
    EXPECT_EQ (ramp.getCurrentValue(), 0.5f);
    EXPECT_EQ (ramp.getRemainingSteps(), 2);
}

TEST (LinearRamp, NewRampLengthEndsTheRampUnderWayAtItsTarget)
{
    LinearRamp ramp;
    ramp.setRampLength (4);
    ramp.setTargetValue (1.0f);
    // Changing the length drops the steps still to go and jumps to the target, so a length meant
    // for a new ramp has to be set before its target.
    ramp.setRampLength (8);

    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.getCurrentValue(), 1.0f);
}

/** Samples until the ramp rests. */
int samplesUntilRest (LinearRamp& ramp)
{
    int samples = 0;
    for (; ramp.isRamping(); ++samples)
        ramp.getNextValue();
    return samples;
}

// A target already set, the value set after it, and whether that value must start a new ramp.
struct NearTargetCase
{
    const char* what;
    float target;
    float next;
    bool restarts;
};

// For float, min() is the smallest positive normal number, not the most negative value.
constexpr auto floatMin = std::numeric_limits<float>::min();
constexpr auto infinity = std::numeric_limits<float>::infinity();

// Next to 1 one float step is 2^-23 and still counts as the same target, while two steps do not.
// Near zero a relative tolerance shrinks to nothing, so the least normal number serves as an
// absolute one. Equal infinities need care because their difference is not a number, and a NaN
// compares equal to nothing, so it is a change.
const NearTargetCase nearTargetCases[] = {
    { "one step above within the relative tolerance", 1.0f, std::nextafter (1.0f, 2.0f), false },
    { "one step below a negative target", -300.0f, std::nextafter (-300.0f, -400.0f), false },
    { "two steps above is a change", 1.0f, std::nextafter (std::nextafter (1.0f, 2.0f), 2.0f), true },
    { "a subnormal next to zero", 0.0f, floatMin / 2.0f, false },
    { "the least normal next to zero", 0.0f, floatMin, false },
    { "twice the least normal is a change", 0.0f, 2.0f * floatMin, true },
    { "the same infinity", infinity, infinity, false },
    { "a finite value after infinity", infinity, 3.0e38f, true },
    { "not a number", 1.0f, std::numeric_limits<float>::quiet_NaN(), true },
};

class LinearRampNearTarget : public ::testing::TestWithParam<NearTargetCase>
{
};

// JUCE 7.0.5 restarts on any difference, which would stretch a ramp under way
// each time a setting is recomputed with other rounding; ours keeps a target
// within the tolerance, whether resting on it or ramping to it.
TEST_P (LinearRampNearTarget, RestartsOnlyOnARealChange)
{
    const auto& c = GetParam();

    LinearRamp resting;
    resting.setRampLength (8);
    resting.setCurrentAndTargetValue (c.target);
    resting.setTargetValue (c.next);
    EXPECT_EQ (resting.isRamping(), c.restarts);
    if (! c.restarts)
    {
        // The old target stays, so repeated tiny changes cannot make it creep.
        EXPECT_EQ (resting.getTargetValue(), c.target);
    }

    // Infinity plus 5 is still infinity, so there would be no ramp to interrupt below.
    if (! std::isfinite (c.target))
        return;

    LinearRamp ramping;
    ramping.setRampLength (8);
    ramping.setCurrentAndTargetValue (c.target + 5.0f);
    ramping.setTargetValue (c.target);
    for (int i = 0; i < 3; ++i)
        ramping.getNextValue();
    ramping.setTargetValue (c.next);
    // Three of the 8 steps are used up by now: a kept target leaves 5, a restart takes the full 8
    // again.
    EXPECT_EQ (samplesUntilRest (ramping), c.restarts ? 8 : 5);
}

INSTANTIATE_TEST_SUITE_P (Cases, LinearRampNearTarget, ::testing::ValuesIn (nearTargetCases),
                          tolvin::test::NameFromWhat {});

// A ramp written in blocks of 1, 7 and 128 samples in turn gives exactly the
// samples of one block, up and down, ending on the target.
TEST (LinearRamp, AnySplitOfBlocksGivesTheSameSamples)
{
    // Longer than the 479 steps of the ramp, so every rendering also covers the rest on the
    // target.
    constexpr std::size_t length = 700;
    for (const auto& [start, target] : { std::pair { 0.3f, -1.7f }, std::pair { -2.0f, 5.0e3f } })
    {
        const auto render = [&] (std::vector<std::size_t> blockLengths)
        {
            LinearRamp ramp;
            ramp.setRampLength (479);
            ramp.setCurrentAndTargetValue (start);
            ramp.setTargetValue (target);
            std::vector<float> samples (length);
            for (std::size_t done = 0, b = 0; done < length; ++b)
            {
                // The lengths are used in rotation and the last block is cut to fit. With 1, 7 and
                // 128 the ramp ends 63 samples into the block that starts at sample 416, so the
                // change from ramp to rest falls inside a block.
                const auto n = std::min (blockLengths[b % blockLengths.size()], length - done);
                float* channels[] = { samples.data() + done };
                ramp.fill ({ channels, 1, n });
                done += n;
            }
            return samples;
        };

        const auto whole = render ({ length });
        EXPECT_EQ (whole.back(), target);
        EXPECT_THAT (render ({ 1, 7, 128 }), ElementsAreArray (whole)) << start << " to " << target;
        EXPECT_THAT (render ({ 1 }), ElementsAreArray (whole)) << start << " to " << target;
    }
}
} // namespace
