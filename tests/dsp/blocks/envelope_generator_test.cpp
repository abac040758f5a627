/*
 * Checks the envelope's curve function on its own and then renders short envelopes to follow their
 * stages. Rendering advances the generator, so each call continues where the last one stopped and
 * the sample counts decide which stage is reached.
 */
#include "dsp/blocks/envelope_generator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using tolvin::dsp::EnvelopeGenerator;
using Stage = EnvelopeGenerator::Stage;

/** A generator at 48 kHz with the given attack, decay and release and no delay or hold. */
EnvelopeGenerator makeGenerator (float attack, float decay, float sustain, float release)
{
    EnvelopeGenerator generator;
    generator.setSampleRate (48000.0);
    generator.setAttackTime (attack);
    generator.setDecayTime (decay);
    generator.setSustainLevel (sustain);
    generator.setReleaseTime (release);
    return generator;
}

std::vector<float> render (EnvelopeGenerator& generator, int count)
{
    std::vector<float> out (static_cast<std::size_t> (count));
    generator.render (out.data(), count);
    return out;
}

// A shape of 0 leaves t as it is, even outside 0 to 1, while the bent shapes clamp it. Shapes 1
// and -1 mirror each other, so their values at t = 0.5 add up to 1.
TEST (EnvelopeCurve, ShapesBendTheSegmentBetweenItsEnds)
{
    const struct
    {
        float t, shape, expected;
    } cases[] = {
        { 0.5f, 0.0f, 0.5f },
        { 1.5f, 0.0f, 1.5f }, // straight, not clamped
        { 1.5f, 0.5f, 1.0f },
        { -0.5f, -0.5f, 0.0f },
        { 0.5f, 1.0f, 0.0125f / 0.5125f }, // a = -0.975
        { 0.5f, -1.0f, 0.5f / 0.5125f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (EnvelopeGenerator::curve (c.t, c.shape), c.expected, 1e-6f) << c.t << " " << c.shape;
}

TEST (EnvelopeGenerator, AReleaseStartsOnlyFromASoundingStage)
{
    auto generator = makeGenerator (0.001f, 0.001f, 1.0f, 0.01f);
    generator.startRelease();
    EXPECT_EQ (generator.getStage(), Stage::idle);

    generator.trigger();
    // Attack and decay take 48 samples each, so 200 samples end well inside the sustain at 1. The
    // release then falls by 1/480 per sample.
    render (generator, 200);
    generator.startRelease();
    const auto first = render (generator, 100);
    auto again = generator;
    again.startRelease();
    EXPECT_EQ (render (again, 100), render (generator, 100)) << "a second release does not restart";
    EXPECT_FLOAT_EQ (first[0], 1.0f - 1.0f / 480.0f);
}

TEST (EnvelopeGenerator, ALoopRunsItsStagesAgainUntilTheRelease)
{
    // Attack and decay last 24 samples each, so 96 samples hold two full rounds and index 71 is
    // the second attack's end, 48 + 23.
    auto generator = makeGenerator (0.0005f, 0.0005f, 0.25f, 0.001f);
    generator.setLoop (true);
    generator.trigger();
    const auto out = render (generator, 96);
    EXPECT_NEAR (out[23], 1.0f, 0.05f);
    EXPECT_NEAR (out[47], 0.25f, 0.05f) << "the decay's end";
    EXPECT_NEAR (out[48], 0.0f, 0.05f) << "the attack again from 0";
    EXPECT_NEAR (out[71], 1.0f, 0.05f);

    generator.startRelease();
    // The release takes 48 samples, so 96 are enough to reach idle.
    EXPECT_EQ (render (generator, 96).back(), 0.0f);
    EXPECT_EQ (generator.getStage(), Stage::idle);
}
} // namespace
