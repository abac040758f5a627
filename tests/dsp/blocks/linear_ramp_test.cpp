#include "dsp/blocks/linear_ramp.h"
#include "tests/support/case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

struct RampCase
{
    const char* what;
    float start;
    int rampLength;
    std::vector<Block> blocks;
};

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
        reference.setTargetValue (block.target);
        ramp.setTargetValue (block.target);

        std::vector<float> left (block.length), right (block.length);
        float* channels[] = { left.data(), right.data() };
        ramp.fill ({ channels, 2, block.length });

        std::vector<float> expected;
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

    EXPECT_THAT (samples, ElementsAre (0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.getTargetValue(), 1.0f);
}

TEST (LinearRamp, NewRampLengthEndsTheRampUnderWayAtItsTarget)
{
    LinearRamp ramp;
    ramp.setRampLength (4);
    ramp.setTargetValue (1.0f);
    ramp.setRampLength (8);

    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.getCurrentValue(), 1.0f);
}
} // namespace
