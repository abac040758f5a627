/*
 * Computes the level from the time spent in the current stage, so value can be asked for without
 * moving the envelope. step adds one sample to `elapsed` and leaves the stages that have ended;
 * render writes the value and then steps. trigger and startRelease step once themselves, so the
 * first rendered sample already lies one sample into the note or release. `currentLevel` keeps the
 * last rendered level, from which a release, or a note with pickup, sets out.
 */
#include "dsp/blocks/envelope_generator.h"

#include <algorithm>
#include <cmath>

namespace tolvin::dsp
{
void EnvelopeGenerator::setSampleRate (double sampleRate) noexcept
{
    sampleTime = 1.0 / static_cast<double> (static_cast<float> (sampleRate));
}

void EnvelopeGenerator::setDelayTime (float seconds) noexcept
{
    delayTime = seconds;
}

void EnvelopeGenerator::stepWhenIn (Stage running) noexcept
{
    if (stage == running)
        step();
}

// The length is stored before the step because step reads it through stageLength: at 0, the
// elapsed time is enough to leave the stage.
void EnvelopeGenerator::setCurvedStageTime (Stage of, double& time, float& inverse, float seconds) noexcept
{
    time = seconds;
    if (seconds != 0.0f)
        inverse = 1.0f / seconds;
    else
        stepWhenIn (of);
}

void EnvelopeGenerator::setAttackTime (float seconds) noexcept
{
    setCurvedStageTime (Stage::attack, attackTime, inverseAttack, seconds);
}

void EnvelopeGenerator::setHoldTime (float seconds) noexcept
{
    holdTime = seconds;
    if (seconds == 0.0f)
        stepWhenIn (Stage::hold);
}

void EnvelopeGenerator::setDecayTime (float seconds) noexcept
{
    setCurvedStageTime (Stage::decay, decayTime, inverseDecay, seconds);
}

void EnvelopeGenerator::setReleaseTime (float seconds) noexcept
{
    setCurvedStageTime (Stage::release, releaseTime, inverseRelease, seconds);
}

void EnvelopeGenerator::setShapes (float attack, float decay, float release) noexcept
{
    attackShape = attack;
    decayShape = decay;
    releaseShape = release;
}

void EnvelopeGenerator::trigger() noexcept
{
    stage = Stage::delay;
    startLevel = startLevelOfANote();
    elapsed = 0.0;
    step();
}

void EnvelopeGenerator::startRelease() noexcept
{
    if (stage == Stage::idle || stage == Stage::release)
        return;
    startLevel = currentLevel;
    stage = Stage::release;
    elapsed = 0.0;
    step();
}

void EnvelopeGenerator::stop() noexcept
{
    // Clearing currentLevel makes the next note start from 0 even with pickup on.
    stage = Stage::idle;
    elapsed = 0.0;
    currentLevel = 0.0f;
    startLevel = 0.0f;
}

float EnvelopeGenerator::curve (float t, float shape) noexcept
{
    if (shape == 0.0f)
        return t;
    if (t >= 1.0f)
        return 1.0f;
    if (t <= 0.0f)
        return 0.0f;
    // A shape of 1 gives a = -0.975, so t = 0.5 maps to 0.0125 / 0.5125, about 0.024; a shape of
    // -1 maps it to about 0.976. Within that range 1 + a stays at 0.025 or more, so neither
    // divisor reaches 0.
    const auto magnitude = std::abs (shape);
    const auto a = -1.95f * magnitude / (magnitude + 1.0f);
    return shape > 0.0f ? t * (1.0f + a) / (a * t + 1.0f) : t / (1.0f + a - a * t);
}

float EnvelopeGenerator::value() const noexcept
{
    const auto time = static_cast<float> (elapsed);
    switch (stage)
    {
        case Stage::idle: return 0.0f;
        case Stage::delay: return startLevel;
        case Stage::attack: return startLevel + (1.0f - startLevel) * curve (time * inverseAttack, attackShape);
        case Stage::hold: return 1.0f;
        // Negating the shape makes a positive setting fall fast at first and then level off, as in
        // the release.
        case Stage::decay: return startLevel + (sustainLevel - startLevel) * curve (time * inverseDecay, -decayShape);
        case Stage::sustain: return sustainLevel;
        case Stage::release: return startLevel - startLevel * curve (time * inverseRelease, -releaseShape);
    }
    return 0.0f;
}

double EnvelopeGenerator::stageLength (Stage of) const noexcept
{
    switch (of)
    {
        case Stage::delay: return delayTime;
        case Stage::attack: return attackTime;
        case Stage::hold: return holdTime;
        case Stage::decay: return decayTime;
        case Stage::release: return releaseTime;
        case Stage::idle:
        case Stage::sustain: break;
    }
    return 0.0;
}

void EnvelopeGenerator::step() noexcept
{
    if (stage == Stage::idle || stage == Stage::sustain)
        return;

    const auto cycle = delayTime + attackTime + holdTime + decayTime;
    // A loop needs a cycle longer than one step; a zero cycle would also make the fmod below
    // return NaN.
    if (loop && sampleTime >= cycle)
    {
        stage = Stage::idle;
        return;
    }

    elapsed += sampleTime;
    // Each pass leaves one stage; a loop's cycle is longer than a sample, and
    // time beyond whole cycles is dropped at the wrap, so the passes are few.
    while (elapsed >= stageLength (stage))
    {
        // The excess carries over, so stage lengths are not rounded to whole samples: at 0.25 s
        // per sample, a 0.625 s attack ends at 0.75 s and the hold begins 0.125 s in.
        elapsed -= stageLength (stage);
        switch (stage)
        {
            case Stage::release: stage = Stage::idle; return;
            case Stage::decay:
                if (loop)
                {
                    stage = Stage::delay;
                    startLevel = 0.0f;
                    // Shortening a stage while it runs can leave more than a cycle over: 3.5 s
                    // with a 2 s cycle becomes 1.5 s.
                    if (elapsed >= cycle)
                        elapsed = std::fmod (elapsed, cycle);
                }
                else
                {
                    stage = Stage::sustain;
                    return;
                }
                break;
            case Stage::delay:
                stage = Stage::attack;
                startLevel = startLevelOfANote();
                break;
            case Stage::attack:
                stage = Stage::hold;
                startLevel = 1.0f;
                break;
            case Stage::hold:
                stage = Stage::decay;
                startLevel = 1.0f;
                break;
            case Stage::idle:
            case Stage::sustain: return;
        }
    }
}

void EnvelopeGenerator::render (float* destination, int count) noexcept
{
    if (count <= 0)
        return;
    if (stage == Stage::idle || stage == Stage::sustain)
    {
        currentLevel = stage == Stage::idle ? 0.0f : sustainLevel;
        std::fill_n (destination, count, currentLevel);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const auto level = value();
        // Stored before the step, so a release between blocks sets out from the sample last
        // written.
        currentLevel = level;
        step();
        destination[i] = level;
    }
}
} // namespace tolvin::dsp
