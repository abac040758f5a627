/*
 * Checks the attack coefficient in the legacy and the shaped mode against closed formulas, then
 * the first sample of a zero attack. One generator runs through it all, so each expectation rests
 * on the setters before it.
 */
#include "dsp/blocks/exponential_envelope_generator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tolvin::dsp::ExponentialEnvelopeGenerator;

TEST (ExponentialEnvelopeGenerator, CoefficientsFollowTheMode)
{
    EXPECT_FLOAT_EQ (ExponentialEnvelopeGenerator::ratioOf (0.5f), 0.06259375f);
    EXPECT_FLOAT_EQ (ExponentialEnvelopeGenerator::ratioOf (1.0f), 0.0001f);

    ExponentialEnvelopeGenerator generator;
    generator.setLegacy (true);
    generator.setAttackTime (0.001f);
    generator.prepare (48000.0f);
    // At 48 kHz, 1 ms is 48 samples, which gives about 0.123.
    EXPECT_FLOAT_EQ (generator.getAttackCoefficient(), 1.0f - std::exp (-6.2831855f / 48.0f));

    generator.setLegacy (false);
    generator.setShapes (0.5f, 0.5f, 0.5f);
    const auto ratio = 0.06259375;
    // The new mode and shapes must show without a second prepare().
    EXPECT_FLOAT_EQ (generator.getAttackCoefficient(),
                     static_cast<float> (1.0 - std::pow (ratio / (ratio + 1.0), 1.0 / 48.0)));

    generator.setAttackTime (0.0f);
    generator.start();
    float first = 0.0f;
    generator.render (&first, 1);
    EXPECT_EQ (first, 1.0f) << "a zero attack reaches 1 at its first sample";
}
} // namespace
