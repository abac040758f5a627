#pragma once

#include "dsp/blocks/linear_loudness_gain.h"
#include "dsp/blocks/one_pole_coefficient.h"

#include <juce_dsp/juce_dsp.h>

namespace tolvin::dsp
{
/** What the feedforward and the feedback compressor hold alike, in this
    order: the smoothing coefficients and envelope, the dry gain, knee,
    make-up, times, rate and the two modes. Derived supplies reset (clear
    its running state), which a change of either mode calls. Plain value;
    audio thread only. */
template <typename Derived>
struct CompressorState
{
    /** Takes the spec's sample rate (nothing else), recomputes both
        coefficients and lets the dry-gain value snap to its target. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = static_cast<float> (spec.sampleRate);
        attackCoefficient = onePoleCoefficient (attackTime, sampleRate);
        releaseCoefficient = onePoleCoefficient (releaseTime, sampleRate);
        dryGain.value.sampleRate = sampleRate;
        dryGain.value.reset();
    }

    /** Stores the time in seconds and recomputes its coefficient, every call. */
    void setAttackTime (float seconds) noexcept
    {
        attackTime = seconds;
        attackCoefficient = onePoleCoefficient (attackTime, sampleRate);
    }
    void setReleaseTime (float seconds) noexcept
    {
        releaseTime = seconds;
        releaseCoefficient = onePoleCoefficient (releaseTime, sampleRate);
    }
    void setKneeWidth (float decibels) noexcept { kneeWidth = decibels; }
    void setMakeUpGain (float decibels) noexcept { makeUpGain = decibels; }
    void setAutoMakeUpGainEnabled (bool enabled) noexcept { autoMakeUpGainEnabled = enabled; }
    /** The dry amount, 0..1: ramps to it over the dry gain's ramp time. */
    void setDryGain (float amount) noexcept { dryGain.value.values[0].setTargetValue (amount); }

    /** A new value is stored and followed by the derived reset; an equal one does nothing. */
    void setLevelDetectorMode (int mode) noexcept { setAndReset (levelDetectorMode, mode); }
    void setConfiguration (int newConfiguration) noexcept { setAndReset (configuration, newConfiguration); }

    /** Whether the dry-gain value is on its way to a new target. */
    bool isDryGainRamping() const noexcept { return dryGain.value.values[0].isRamping(); }

    float attackCoefficient = 0.01f;
    float releaseCoefficient = 0.01f;
    /** returnToZero: the smoothed level (or power for rms); logDomain: the
        smoothed gain reduction in dB. */
    float envelope = 0.0f;
    LinearLoudnessGain dryGain;
    float kneeWidth = 0.0f;
    float makeUpGain = 0.0f;
    float autoMakeUpGain = 0.0f;
    float attackTime = 0.01f;
    float releaseTime = 0.01f;
    float sampleRate = 10000.0f;
    /** 0 peak, 1 rms. */
    int levelDetectorMode = 0;
    /** 0 returnToZero, any other value logDomain. */
    int configuration = 0;
    bool autoMakeUpGainEnabled = false;

private:
    void setAndReset (int& field, int value) noexcept
    {
        if (value == field)
            return;
        field = value;
        static_cast<Derived&> (*this).reset();
    }
};
} // namespace tolvin::dsp
