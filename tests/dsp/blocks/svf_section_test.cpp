/*
 * Checks a bare SectionState through the free functions that set it, without running any audio.
 * One table covers the clamping of the cutoff and the coefficient g that results, another the
 * number of samples a ramp takes at several rates. Single tests cover an unprepared section,
 * repeated and forced settings, and the reset. Most of them start from preparedAt, because g and
 * the ramp length both depend on the sample rate.
 */
#include "dsp/blocks/svf_section.h"
#include "tests/dsp/blocks/svf_sections.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::dsp::SVF::SectionState;
using tolvin::test::specAt;

SectionState preparedAt (double sampleRate)
{
    // The argument is half the damping, so the damping coefficient starts at 2.
    SectionState section (1.0f);
    tolvin::dsp::SVF::prepareCoefficients (section, specAt (sampleRate));
    return section;
}

struct CutoffCase
{
    const char* what;
    double sampleRate;
    float requested;
    // The cutoff after clamping to the range from 0.0001 Hz to half the sample rate.
    float stored;
    // Follows from the stored cutoff, not the requested one. At half the rate the argument of
    // padeTan is pi/2 at any rate, so the first two rows share one g; the true tangent has no
    // finite value there.
    float g;
};

const CutoffCase cutoffCases[] = {
    { "above half the rate at 48 kHz", 48000.0, 30000.0f, 24000.0f, 100.64866f },
    { "above half the rate at 32 kHz", 32000.0, 22000.0f, 16000.0f, 100.64866f },
    { "zero", 48000.0, 0.0f, 0.0001f, tolvin::dsp::SVF::padeTan (0.0001f * 3.14159274f / 48000.0f) },
    { "negative", 44100.0, -5.0f, 0.0001f, tolvin::dsp::SVF::padeTan (0.0001f * 3.14159274f / 44100.0f) },
    { "within range", 44100.0, 1000.0f, 1000.0f, tolvin::dsp::SVF::padeTan (1000.0f * 3.14159274f / 44100.0f) },
};

class SvfCutoff : public ::testing::TestWithParam<CutoffCase>
{
};

TEST_P (SvfCutoff, IsClampedAndSetsG)
{
    const auto& c = GetParam();
    auto section = preparedAt (c.sampleRate);
    // Forced, so that the current value read below is already the new g and not the start of a
    // ramp.
    tolvin::dsp::SVF::setCutoffFrequency (section, c.requested, true);
    EXPECT_FLOAT_EQ (section.cutoffFrequency, c.stored);
    EXPECT_FLOAT_EQ (section.frequencyCoefficient().getCurrentValue(), c.g);
    EXPECT_TRUE (std::isfinite (section.frequencyCoefficient().getCurrentValue()));
}

INSTANTIATE_TEST_SUITE_P (Table, SvfCutoff, ::testing::ValuesIn (cutoffCases), tolvin::test::NameFromWhat {});

struct RampCase
{
    double sampleRate;
    int steps;
};

class SvfRampLength : public ::testing::TestWithParam<RampCase>
{
};

// g must move in equal steps and land on its target after exactly
// floor (0.005 × rate) samples, the float 0.005 lying just below 0.005.
TEST_P (SvfRampLength, GReachesItsTargetLinearly)
{
    const auto [sampleRate, steps] = GetParam();
    auto section = preparedAt (sampleRate);
    // A reference, since getNextValue advances the smoother inside the section.
    auto& g = section.frequencyCoefficient();
    const auto start = g.getCurrentValue();

    tolvin::dsp::SVF::setCutoffFrequency (section, 3000.0f, false);
    const auto target = g.getTargetValue();
    // With equal ends there would be no ramp, and the steps below would show nothing.
    ASSERT_NE (start, target);

    for (int i = 1; i < steps; ++i)
    {
        const auto value = g.getNextValue();
        ASSERT_NEAR (value, start + (target - start) * static_cast<float> (i) / static_cast<float> (steps), 1e-5f)
            << "step " << i;
        // Catches a ramp that arrives early; the last step, after the loop, has to hit the target
        // exactly.
        ASSERT_NE (value, target) << "step " << i;
    }
    EXPECT_EQ (g.getNextValue(), target);
    EXPECT_FALSE (g.isRamping());
}

// 22050 × 0.005 is 110.25 and 44100 × 0.005 is 220.5, cut to 110 and 220. At 48 and 96 kHz the
// products fall just short of 240 and 480, which leaves 239 and 479.
INSTANTIATE_TEST_SUITE_P (Rates, SvfRampLength,
                          ::testing::Values (RampCase { 22050.0, 110 }, RampCase { 44100.0, 220 },
                                             RampCase { 48000.0, 239 }, RampCase { 96000.0, 479 }));

// The unprepared length equals that of a section prepared at 44.1 kHz.
TEST (SvfSection, UnpreparedRampsLastTwoHundredTwentySteps)
{
    SectionState section (1.0f);
    EXPECT_EQ (section.coefficients.rampSteps(), 220);
    EXPECT_EQ (section.frequencyCoefficient().getCurrentValue(), 0.0f);
    EXPECT_EQ (section.dampingCoefficient().getCurrentValue(), 2.0f);
}

// An unchanged setting restarts no ramp, with or without approximately equal
// values; a forced one jumps even when unchanged.
TEST (SvfSection, SameSettingRestartsNothingAndForceJumps)
{
    auto section = preparedAt (48000.0);
    auto& g = section.frequencyCoefficient();
    tolvin::dsp::SVF::setCutoffFrequency (section, 2000.0f, false);
    for (int i = 0; i < 100; ++i)
        g.getNextValue();
    const auto midway = g.getCurrentValue();

    tolvin::dsp::SVF::setCutoffFrequency (section, 2000.0f, false);
    // The neighbouring float counts as the same target, so this must not restart the ramp either.
    g.setTargetValue (std::nextafter (g.getTargetValue(), 0.0f));
    int remaining = 0;
    while (g.isRamping())
    {
        g.getNextValue();
        ++remaining;
    }
    // A ramp at 48 kHz takes 239 steps and 100 are done, so 139 remain; a restart would have given
    // 239 again.
    EXPECT_EQ (remaining, 239 - 100);
    EXPECT_NE (midway, g.getCurrentValue());

    tolvin::dsp::SVF::setHalfDamping (section, 0.25f, false);
    // The cutoff is unchanged, yet forcing it ends the ramp of g and leaves the ramp of the
    // damping running.
    tolvin::dsp::SVF::setCutoffFrequency (section, 2000.0f, true);
    EXPECT_FALSE (g.isRamping());
    EXPECT_TRUE (section.dampingCoefficient().isRamping());
    tolvin::dsp::SVF::setHalfDamping (section, 0.25f, true);
    EXPECT_FALSE (section.dampingCoefficient().isRamping());
    // Twice the half damping of 0.25.
    EXPECT_EQ (section.dampingCoefficient().getCurrentValue(), 0.5f);
}

TEST (SvfSection, ResetEndsRampsAtTheirTargetsAndClearsTheStates)
{
    auto section = preparedAt (44100.0);
    section.state = { 1.0f, 2.0f, 3.0f, 4.0f };
    tolvin::dsp::SVF::setCutoffFrequency (section, 5000.0f, false);
    tolvin::dsp::SVF::setHalfDamping (section, 0.1f, false);
    tolvin::dsp::SVF::resetStateAndRamps (section);

    EXPECT_EQ (section.state, (std::array<float, 4> {}));
    // The first value after the reset is already the target, so no step of the ramp is left; the
    // damping likewise stands at 2 × 0.1.
    EXPECT_EQ (section.frequencyCoefficient().getNextValue(), section.frequencyCoefficient().getTargetValue());
    EXPECT_EQ (section.dampingCoefficient().getNextValue(), 0.2f);
}
} // namespace
