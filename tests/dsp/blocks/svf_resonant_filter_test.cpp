#include "tests/dsp/blocks/svf_sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin::dsp::SVF;
using tolvin::test::filterInBlocks;
using tolvin::test::Signal;
using tolvin::test::specAt;

TEST (SvfResonantFilter, DampingFromQ)
{
    for (const auto& [q, k] : { std::pair { 0.7f, 1.4285715f }, { 20.0f, 0.05f }, { 0.1f, 10.0f } })
    {
        ResonantLowPassFilter filter;
        filter.setQ (q, true);
        EXPECT_FLOAT_EQ (filter.section.dampingCoefficient().getCurrentValue(), k) << "Q " << q;
    }
    EXPECT_FLOAT_EQ (ResonantHighPassFilter().section.dampingCoefficient().getCurrentValue(), 1.4285715f);
}

// Resonance 1 keeps k at 0.05: an undamped filter would ring without bound.
TEST (SvfMultiModeFilter, DampingFromResonance)
{
    EXPECT_FLOAT_EQ (MultiModeFilter().section.dampingCoefficient().getCurrentValue(), 1.4142135f);
    for (const auto& [resonance, k] : { std::pair { 0.0f, 2.0f }, { 0.5f, 1.4142135f }, { 1.0f, 0.05f } })
    {
        MultiModeFilter filter;
        filter.setResonance (resonance, true);
        EXPECT_FLOAT_EQ (filter.section.dampingCoefficient().getCurrentValue(), k) << "resonance " << resonance;
    }
}

// Switching the output keeps the states: the first sample after the switch
// is already the high pass of the running filter.
TEST (SvfMultiModeFilter, ResponseSwitchKeepsTheStates)
{
    const auto input = tolvin::test::noise (1, 256, 8);
    const Signal head { { input[0].begin(), input[0].begin() + 128 } };
    const Signal tail { { input[0].begin() + 128, input[0].end() } };

    MultiModeFilter switched;
    switched.prepare (specAt (44100.0));
    filterInBlocks (switched, head, { 128 });
    switched.setResponse (Response::highPass);

    MultiModeFilter highPass;
    highPass.prepare (specAt (44100.0));
    highPass.setResponse (Response::highPass);
    filterInBlocks (highPass, head, { 128 });

    EXPECT_EQ (filterInBlocks (switched, tail, { 128 }), filterInBlocks (highPass, tail, { 128 }));
}

// Before prepare g is 0: the low pass gives silence, the high pass its input.
TEST (SvfResonantFilter, UnpreparedOutputs)
{
    const auto input = tolvin::test::noise (2, 64, 2);
    ResonantLowPassFilter lowPass;
    for (const auto& channel : filterInBlocks (lowPass, input, { 64 }))
        EXPECT_THAT (channel, ::testing::Each (0.0f));
    ResonantHighPassFilter highPass;
    EXPECT_EQ (filterInBlocks (highPass, input, { 64 }), input);
}
} // namespace
