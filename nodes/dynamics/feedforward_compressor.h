#pragma once

#include "nodes/dynamics/compressor_state.h"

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
struct FeedforwardCompressor : CompressorState<FeedforwardCompressor>
{
    /** levelDetectorMode's choices. */
    static constexpr int peak = 0;
    static constexpr int rms = 1;
    /** configuration's choices. */
    static constexpr int returnToZero = 0;
    static constexpr int logDomain = 1;

    FeedforwardCompressor() noexcept;

    /** Clears the envelope and snaps the dry-gain value to its target. */
    void reset() noexcept;

    /** An equal value does nothing; another recomputes the automatic make-up. */
    void setThreshold (float decibels) noexcept;
    void setSlope (float newSlope) noexcept;
    void setSidechainEnabled (bool enabled) noexcept { sidechainEnabled = enabled; }

    float threshold = -10.0f;
    /** 1 leaves the level unchanged, 0.5 halves every dB over the threshold. */
    float slope = 0.5f;
    bool sidechainEnabled = false;
};
} // namespace tolvin::dsp
