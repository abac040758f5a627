#pragma once

#include "dsp/blocks/envelope_stage.h"

#include <cstdint>

namespace tolvin::dsp
{
/** An envelope whose attack, decay and release are one-pole approaches
    towards targets a little beyond each stage's end, so that every stage
    ends in finite time; Delay and Hold count samples. A shape (0 to 1) sets
    how far beyond the end the target lies. Legacy mode keeps the older
    targets (1.001, sustain − 0.001, 0 with a floor of 0.001) and time
    constants (T / 2π). Sustain follows its setting, and a release starts
    from the level output last. Allocation-free; one thread. */
class ExponentialEnvelopeGenerator
{
public:
    using Stage = EnvelopeStage;

    /** Takes the rate and goes Idle at level 0; the stage lengths and coefficients follow it. */
    void prepare (float sampleRate) noexcept;

    /** The settings, each taken only when it changed (the sustain always):
        times in seconds, the sustain level, shapes 0 to 1. */
    void setDelayTime (float seconds) noexcept;
    void setAttackTime (float seconds) noexcept;
    void setHoldTime (float seconds) noexcept;
    void setDecayTime (float seconds) noexcept;
    void setSustainLevel (float level) noexcept;
    void setReleaseTime (float seconds) noexcept;
    void setShapes (float attack, float decay, float release) noexcept;
    void setLoop (bool on) noexcept { loop = on; }
    /** A change of mode recomputes everything and goes Idle at level 0. */
    void setLegacy (bool on) noexcept;

    /** A note: level 0, from the Delay (the Attack without one). */
    void start() noexcept;
    /** The note's end: the Release from the current level (from Idle it ends at its first sample). */
    void startRelease() noexcept { stage = Stage::release; }
    /** Idle at level 0. */
    void stop() noexcept;

    /** Writes count samples of the envelope, moving through the stages as they end. */
    void render (float* destination, int count) noexcept;

    Stage getStage() const noexcept { return stage; }
    double getLevel() const noexcept { return level; }
    float getSustainLevel() const noexcept { return sustainLevel; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }

    /** The overshoot ratio of a shape: (1 − s)⁴ · 0.9999 + 0.0001. */
    static float ratioOf (float shape) noexcept;

private:
    /** One stage's step, level · (1 − c) + target · c: the remaining distance times c covered each sample. */
    struct Approach
    {
        double keep = 1.0, step = 0.0;

        Approach() = default;
        Approach (float coefficient, double target) noexcept
            : keep (1.0 - static_cast<double> (coefficient)), step (target * static_cast<double> (coefficient))
        {
        }
        double next (double level) const noexcept { return level * keep + step; }
    };

    float coefficientFor (float seconds, float ratio) const noexcept;
    std::uint32_t samplesOf (float seconds) const noexcept;
    void updateAttack() noexcept;
    void updateDecay() noexcept;
    void updateDecayTarget() noexcept;
    void updateRelease() noexcept;
    void setStage (Stage next) noexcept;
    /** Renders samples in the current stage; returns how many it wrote before the stage changed. */
    int renderStage (float* destination, int count) noexcept;

    double level = 0.0;
    float delayTime = 0.0f, attackTime = 0.0f, holdTime = 0.0f, decayTime = 0.0f, releaseTime = 0.0f;
    float sustainLevel = 1.0f;
    float attackCoefficient = 0.0f, decayCoefficient = 0.0f, releaseCoefficient = 0.0f;
    double attackTarget = 1.001, decayTarget = 1.0, releaseTarget = 0.0;
    float attackRatio = 0.001f, decayRatio = 0.001f, releaseRatio = 0.001f;
    Approach attackApproach, decayApproach, releaseApproach;
    float sampleRate = 44100.0f;
    std::uint32_t stageCounter = 0;
    std::uint32_t delaySamples = 0, holdSamples = 0;
    Stage stage = Stage::idle;
    bool loop = false;
    bool legacy = false;
};
} // namespace tolvin::dsp
