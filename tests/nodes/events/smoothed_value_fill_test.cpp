/*
 * Checks that fillFromSmoothedValue writes the successive values of a juce::SmoothedValue to all
 * channels of a region and leaves the value advanced by the region's length.
 */
#include "nodes/events/smoothed_value_fill.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

/** A value at 0 ramping to 1 over four samples. */
juce::SmoothedValue<float> rampOverFourSamples()
{
    // The ramp length is set before the target: with no steps set, setTargetValue would jump
    // straight to 1.
    juce::SmoothedValue<float> value;
    value.reset (4);
    value.setCurrentAndTargetValue (0.0f);
    value.setTargetValue (1.0f);
    return value;
}

TEST (FillFromSmoothedValue, RampEndsOnTheTargetAndHoldsIt)
{
    auto value = rampOverFourSamples();
    std::vector<float> left (8), right (8);
    float* channels[] = { left.data(), right.data() };

    // Both channels get the same ramp, so the value advances once per sample and not once per
    // channel and sample.
    tolvin::dsp::fillFromSmoothedValue (value, { channels, 2, 8 });

    EXPECT_THAT (left, ElementsAre (0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_THAT (right, ElementsAreArray (left));
    EXPECT_EQ (value.getCurrentValue(), 1.0f);
    EXPECT_FALSE (value.isSmoothing());
}

TEST (FillFromSmoothedValue, ShortRegionLeavesTheRestOfTheRamp)
{
    auto value = rampOverFourSamples();
    std::vector<float> samples (2);
    float* channels[] = { samples.data() };

    // Two of the four steps are used here; the last call continues from 0.5 with the other two.
    tolvin::dsp::fillFromSmoothedValue (value, { channels, 1, 2 });
    EXPECT_THAT (samples, ElementsAre (0.25f, 0.5f));
    EXPECT_EQ (value.getCurrentValue(), 0.5f);

    tolvin::dsp::fillFromSmoothedValue (value, { channels, 1, 0 });
    EXPECT_EQ (value.getCurrentValue(), 0.5f) << "an empty region advances nothing";

    tolvin::dsp::fillFromSmoothedValue (value, { channels, 1, 2 });
    EXPECT_THAT (samples, ElementsAre (0.75f, 1.0f));
    EXPECT_FALSE (value.isSmoothing());
}
} // namespace
