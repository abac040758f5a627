#pragma once

#include "dsp/blocks/envelope_stage.h"

#include <cstdint>

namespace tolvin::dsp
{
/** A seven-stage envelope (Idle, Delay, Attack, Hold, Decay, Sustain,
    Release) with curved attack, decay and release segments. With pickup on
    (and loop off) a new note starts from the level output last; with loop on
    the Decay is followed by the Delay again until the release.

    A Sustain holds, at whatever level, until startRelease: a zero sustain
    keeps its note alive while the key is down. Allocation-free; one thread. */
class EnvelopeGenerator
{
public:
    using Stage = EnvelopeStage;

    /** Seconds per sample: 1 over the rate taken in single precision. */
    void setSampleRate (double sampleRate) noexcept;

    /** Stage lengths in seconds. A stage whose length becomes 0 while it
        runs is left at once (one step), as are Attack, Hold, Decay and
        Release then; a zero attack, decay or release keeps the curve's last
        reciprocal, which no sample then reads. */
    void setDelayTime (float seconds) noexcept;
    void setAttackTime (float seconds) noexcept;
    void setHoldTime (float seconds) noexcept;
    void setDecayTime (float seconds) noexcept;
    void setReleaseTime (float seconds) noexcept;
    void setSustainLevel (float level) noexcept { sustainLevel = level; }
    /** Curve shapes, −1 to 1: positive starts slowly, negative fast, 0 is straight. */
    void setShapes (float attack, float decay, float release) noexcept;
    void setPickup (bool on) noexcept { pickup = on; }
    void setLoop (bool on) noexcept { loop = on; }

    /** Starts a note at the Delay, from 0 or (pickup without loop) the last level, and steps once. */
    void trigger() noexcept;
    /** Starts the Release from the last level and steps once, unless Idle or releasing. */
    void startRelease() noexcept;
    /** Idle at level 0. */
    void stop() noexcept;

    /** Writes count samples: zeros in Idle and the sustain level in Sustain
        without stepping, else one value and one step per sample. The stage
        at the call's start chooses. */
    void render (float* destination, int count) noexcept;

    /** The level for the current stage and time; changes nothing. */
    float value() const noexcept;
    /** Advances one sample. */
    void step() noexcept;

    Stage getStage() const noexcept { return stage; }
    /** The level output last. */
    float getCurrentLevel() const noexcept { return currentLevel; }

    /** The curve of a segment at t (0 to 1) for a shape s (−1 to 1): t itself for s = 0. */
    static float curve (float t, float shape) noexcept;

private:
    double stageLength (Stage of) const noexcept;
    float startLevelOfANote() const noexcept { return pickup && ! loop ? currentLevel : 0.0f; }
    void stepWhenIn (Stage running) noexcept;
    /** A curved stage's length and its reciprocal, or a step when it became 0 while running. */
    void setCurvedStageTime (Stage of, double& time, float& inverse, float seconds) noexcept;

    double elapsed = 0.0;
    double delayTime = 0.0, attackTime = 0.0, holdTime = 0.0, decayTime = 0.0, releaseTime = 0.0;
    double sampleTime = 1.0 / 44100.0;
    float currentLevel = 0.0f;
    float startLevel = 0.0f;
    float sustainLevel = 1.0f;
    float inverseAttack = 0.0f, inverseDecay = 0.0f, inverseRelease = 0.0f;
    float attackShape = 0.0f, decayShape = 0.0f, releaseShape = 0.0f;
    Stage stage = Stage::idle;
    bool pickup = false;
    bool loop = false;
};
} // namespace tolvin::dsp
