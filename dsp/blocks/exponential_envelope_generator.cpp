/*
 * Produces the envelope recursively: each attack, decay or release sample moves `level` a fixed
 * share of the way to a target, and crossing the stage's end value changes the stage. The setters
 * work out coefficients, targets and sample counts beforehand, so the curved stages only multiply,
 * add and compare. render calls renderStage until the block is full, and setStage gives `level`
 * its exact value where a stage demands one.
 */
#include "dsp/blocks/exponential_envelope_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvin::dsp
{
namespace
{
    constexpr float twoPi = 6.2831855f;
    // Serves as the attack's overshoot, the decay's undershoot and the level at which a release
    // ends.
    constexpr double legacyOvershoot = 0.001;
} // namespace

// The added 0.0001 keeps the ratio above 0 at shape 1; a target exactly at the stage's end would
// only be approached. Shape 0 gives 1, shape 0.5 about 0.0626.
float ExponentialEnvelopeGenerator::ratioOf (float shape) noexcept
{
    const auto open = 1.0f - shape;
    return open * open * open * open * 0.9999f + 0.0001f;
}

float ExponentialEnvelopeGenerator::coefficientFor (float seconds, float ratio) const noexcept
{
    // Worked out in double precision: a minute's coefficient is a few millionths.
    const auto rate = static_cast<double> (sampleRate);
    if (legacy)
    {
        // Reaching 1 on the way to 1.001 takes ln 1001, about 6.9 time constants, so a legacy
        // attack lasts about 1.1 times its setting. The coefficient 1 for a zero time lands on the
        // target in one sample.
        const auto timeConstant = static_cast<double> (seconds / twoPi);
        return timeConstant == 0.0 ? 1.0f : static_cast<float> (1.0 - std::exp (-1.0 / (timeConstant * rate)));
    }
    const auto r = static_cast<double> (ratio);
    // Lets a distance of 1 + r shrink to r in the given number of samples. With r = 1 and 2
    // samples, each keeps about 0.707 of the distance, so an attack aimed at 2 goes 0, 0.586, 1.
    return static_cast<float> (1.0
                               - std::pow (r / (r + 1.0), 1.0 / std::max (static_cast<double> (seconds) * rate, 1.0)));
}

std::uint32_t ExponentialEnvelopeGenerator::samplesOf (float seconds) const noexcept
{
    // Times are at most a minute, so the count fits; anything else saturates.
    const auto samples = static_cast<double> (seconds) * static_cast<double> (sampleRate);
    // Written as a negation so that NaN counts as no samples too.
    if (! (samples > 0.0))
        return 0;
    if (samples >= static_cast<double> (std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t> (samples);
}

void ExponentialEnvelopeGenerator::updateAttack() noexcept
{
    attackCoefficient = coefficientFor (attackTime, attackRatio);
    attackTarget = legacy ? 1.0 + legacyOvershoot : 1.0 + static_cast<double> (attackRatio);
    attackApproach = { attackCoefficient, attackTarget };
}

void ExponentialEnvelopeGenerator::updateDecay() noexcept
{
    // Outside legacy mode the coefficient is sized for a fall from 1 to 0, so a higher sustain is
    // reached sooner: with a ratio of 1 and a sustain of 0.5, the distance shrinks from 1.5 to 1
    // in about 0.58 of the decay time.
    decayCoefficient = coefficientFor (decayTime, decayRatio);
    updateDecayTarget();
}

void ExponentialEnvelopeGenerator::updateDecayTarget() noexcept
{
    decayTarget = static_cast<double> (sustainLevel) - (legacy ? legacyOvershoot : static_cast<double> (decayRatio));
    decayApproach = { decayCoefficient, decayTarget };
}

void ExponentialEnvelopeGenerator::updateRelease() noexcept
{
    releaseCoefficient = coefficientFor (releaseTime, releaseRatio);
    releaseTarget = legacy ? 0.0 : -static_cast<double> (releaseRatio);
    releaseApproach = { releaseCoefficient, releaseTarget };
}

void ExponentialEnvelopeGenerator::prepare (float newSampleRate) noexcept
{
    // The rate comes first because the counts and coefficients below are computed from it.
    sampleRate = newSampleRate;
    delaySamples = samplesOf (delayTime);
    holdSamples = samplesOf (holdTime);
    updateAttack();
    updateDecay();
    updateRelease();
    stop();
}

void ExponentialEnvelopeGenerator::setDelayTime (float seconds) noexcept
{
    if (seconds == delayTime)
        return;
    delayTime = seconds;
    delaySamples = samplesOf (seconds);
}

void ExponentialEnvelopeGenerator::setAttackTime (float seconds) noexcept
{
    if (seconds == attackTime)
        return;
    attackTime = seconds;
    updateAttack();
}

void ExponentialEnvelopeGenerator::setHoldTime (float seconds) noexcept
{
    if (seconds == holdTime)
        return;
    holdTime = seconds;
    holdSamples = samplesOf (seconds);
}

void ExponentialEnvelopeGenerator::setDecayTime (float seconds) noexcept
{
    if (seconds == decayTime)
        return;
    decayTime = seconds;
    updateDecay();
}

void ExponentialEnvelopeGenerator::setSustainLevel (float newLevel) noexcept
{
    // Read every block: the decay's coefficient does not depend on it, so only its target moves.
    if (newLevel == sustainLevel)
        return;
    sustainLevel = newLevel;
    updateDecayTarget();
}

void ExponentialEnvelopeGenerator::setReleaseTime (float seconds) noexcept
{
    if (seconds == releaseTime)
        return;
    releaseTime = seconds;
    updateRelease();
}

void ExponentialEnvelopeGenerator::setShapes (float attack, float decay, float release) noexcept
{
    // The ratio is stored in legacy mode too, where the curves do not use it, so it is current
    // when that mode is left.
    if (const auto ratio = ratioOf (attack); ratio != attackRatio)
    {
        attackRatio = ratio;
        updateAttack();
    }
    if (const auto ratio = ratioOf (decay); ratio != decayRatio)
    {
        decayRatio = ratio;
        updateDecay();
    }
    if (const auto ratio = ratioOf (release); ratio != releaseRatio)
    {
        releaseRatio = ratio;
        updateRelease();
    }
}

void ExponentialEnvelopeGenerator::setLegacy (bool on) noexcept
{
    if (on == legacy)
        return;
    legacy = on;
    updateAttack();
    updateDecay();
    updateRelease();
    // Targets and the release floor differ between the modes, so a running note is cut rather than
    // carried over.
    stop();
}

void ExponentialEnvelopeGenerator::start() noexcept
{
    stageCounter = 0;
    setStage (Stage::delay);
}

void ExponentialEnvelopeGenerator::stop() noexcept
{
    setStage (Stage::idle);
}

void ExponentialEnvelopeGenerator::setStage (Stage next) noexcept
{
    switch (next)
    {
        case Stage::delay:
            level = 0.0;
            stageCounter = 0;
            stage = delaySamples == 0 ? Stage::attack : Stage::delay;
            return;
        case Stage::hold:
            // Removes the attack's overshoot, so the Decay starts from exactly 1 even when the
            // Hold is skipped.
            level = 1.0;
            stageCounter = 0;
            stage = holdSamples == 0 ? Stage::decay : Stage::hold;
            return;
        case Stage::sustain: level = sustainLevel; break;
        case Stage::idle: level = 0.0; break;
        // These keep the level and continue from wherever the previous stage left it.
        case Stage::attack:
        case Stage::decay:
        case Stage::release: break;
    }
    stage = next;
}

void ExponentialEnvelopeGenerator::render (float* destination, int count) noexcept
{
    // Every stage but Idle and Sustain writes at least one sample or ends, so this ends within count passes and a few.
    for (int done = 0; done < count;)
        done += renderStage (destination + done, count - done);
}

int ExponentialEnvelopeGenerator::renderStage (float* destination, int count) noexcept
{
    switch (stage)
    {
        case Stage::idle: std::fill_n (destination, count, 0.0f); return count;

        case Stage::sustain:
            // The output follows the setting, and so does the level a release starts from.
            level = sustainLevel;
            std::fill_n (destination, count, sustainLevel);
            return count;

        case Stage::delay:
        case Stage::hold:
        {
            const auto length = stage == Stage::delay ? delaySamples : holdSamples;
            // A length shortened while it runs can fall below the counter, where the unsigned
            // difference would wrap. With 120 samples counted and a length of 100, nothing is
            // written and render goes on to the next stage.
            const auto left = length > stageCounter ? length - stageCounter : 0u;
            const auto n = static_cast<int> (std::min<std::uint32_t> (left, static_cast<std::uint32_t> (count)));
            std::fill_n (destination, n, static_cast<float> (level));
            stageCounter += static_cast<std::uint32_t> (n);
            if (stageCounter >= length)
                setStage (stage == Stage::delay ? Stage::attack : Stage::decay);
            return n;
        }

        case Stage::attack:
            for (int i = 0; i < count; ++i)
            {
                level = attackApproach.next (level);
                if (level >= 1.0)
                {
                    setStage (Stage::hold);
                    destination[i] = static_cast<float> (level);
                    return i + 1;
                }
                destination[i] = static_cast<float> (level);
            }
            return count;

        case Stage::decay:
            for (int i = 0; i < count; ++i)
            {
                level = decayApproach.next (level);
                // This also ends the decay when the sustain level has been raised above the
                // current level.
                if (! (level > static_cast<double> (sustainLevel)))
                {
                    // A sustain of 0 ends the note instead of holding silence. The sample is
                    // written after setStage, so it is the new stage's level and not the
                    // undershoot.
                    setStage (loop ? Stage::delay : (sustainLevel > 0.0f ? Stage::sustain : Stage::idle));
                    destination[i] = static_cast<float> (level);
                    return i + 1;
                }
                destination[i] = static_cast<float> (level);
            }
            return count;

        case Stage::release:
        {
            // A legacy release aims at 0 and would only creep towards it, so it ends at 0.001;
            // otherwise the target lies below 0 and the level crosses 0.
            const auto floor = legacy ? legacyOvershoot : 0.0;
            for (int i = 0; i < count; ++i)
            {
                level = releaseApproach.next (level);
                if (! (level > floor))
                {
                    setStage (Stage::idle);
                    destination[i] = 0.0f;
                    return i + 1;
                }
                destination[i] = static_cast<float> (level);
            }
            return count;
        }
    }
    // Returning count lets render's loop end even for a value outside the enum.
    return count;
}
} // namespace tolvin::dsp
