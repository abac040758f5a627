#pragma once

#include "dsp/blocks/linear_loudness_gain.h"

#include <juce_dsp/juce_dsp.h>

namespace tolvin::dsp
{
/** The automatic make-up of a threshold (−60 to 0 dB) and slope, in dB: the
    threshold mapped onto 0..1, square-rooted, mapped back, times
    (slope² − 1) / 2. 1.9604 dB at (−10, 0.5), 0 at threshold 0 or slope ±1. */
float automaticMakeUpGain (float threshold, float slope) noexcept;

/** The level detector and static gain computer of the feedforward
    compressor and the dynamic equalisers: settings, derived coefficients and
    running state. The per-sample step runs in the kernels
    (nodes/dynamics/kernels), which read the settings once per block and
    write the envelope and the dry-gain value. Plain value owned by its node;
    audio thread only. */
struct FeedforwardCompressor
{
    /** levelDetectorMode's choices. */
    static constexpr int peak = 0;
    static constexpr int rms = 1;
    /** configuration's choices. */
    static constexpr int returnToZero = 0;
    static constexpr int logDomain = 1;

    FeedforwardCompressor() noexcept;

    /** Takes the spec's sample rate (nothing else), recomputes both
        coefficients and lets the dry-gain value snap to its target. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;
    /** Clears the envelope and snaps the dry-gain value to its target. */
    void reset() noexcept;

    /** An equal value does nothing; another recomputes the automatic make-up. */
    void setThreshold (float decibels) noexcept;
    void setSlope (float newSlope) noexcept;
    /** Stores the time in seconds and recomputes its coefficient, every call. */
    void setAttackTime (float seconds) noexcept;
    void setReleaseTime (float seconds) noexcept;
    void setKneeWidth (float decibels) noexcept { kneeWidth = decibels; }
    void setMakeUpGain (float decibels) noexcept { makeUpGain = decibels; }
    void setAutoMakeUpGainEnabled (bool enabled) noexcept { autoMakeUpGainEnabled = enabled; }
    void setSidechainEnabled (bool enabled) noexcept { sidechainEnabled = enabled; }
    /** The dry amount, 0..1: ramps to it over the dry gain's ramp time. */
    void setDryGain (float amount) noexcept { dryGain.value.values[0].setTargetValue (amount); }
    /** A new value is stored and followed by reset; an equal one does nothing. */
    void setLevelDetectorMode (int mode) noexcept;
    void setConfiguration (int newConfiguration) noexcept;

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
    int levelDetectorMode = peak;
    int configuration = returnToZero;
    bool autoMakeUpGainEnabled = false;
    float threshold = -10.0f;
    /** 1 leaves the level unchanged, 0.5 halves every dB over the threshold. */
    float slope = 0.5f;
    bool sidechainEnabled = false;
};
} // namespace tolvin::dsp
