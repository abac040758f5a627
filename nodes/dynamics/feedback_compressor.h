#pragma once

#include "nodes/dynamics/compressor_state.h"

#include <array>

namespace tolvin::dsp
{
/** The feedback compressor: the gain of each sample comes from the
    previous output sample (after preGain and gain, before make-up and dry
    mix), whose level runs through a gain computer of threshold 0 dB with a
    ratio-like r = 0.9 slope + 0.1. Plain value owned by its node; audio
    thread only.

    The loop settles for every setting: r is kept at 0.01 or more (below
    slope −1/9 it would reach 0 and turn negative, making the gain infinite
    or grow with the level), and each smoothing coefficient is kept at or
    below r / (2 − r), the largest for which the fed-back level moves
    towards its steady value without overshooting it each sample (the loop
    gain of the doubled gain computer is 2 |1 − 1/r|). Below that limit the
    curve and timing are the plain ones. */
struct FeedbackCompressor : CompressorState<FeedbackCompressor>
{
    FeedbackCompressor() noexcept = default;

    /** Clears the envelope and the previous outputs and snaps the dry-gain value. */
    void reset() noexcept;

    /** In dB; a change (not a number always is one) recomputes the linear gain and the make-up. */
    void setPreGain (float decibels) noexcept;
    /** An equal value does nothing; another recomputes the make-up, −preGain (1 + slope) / 2 dB. */
    void setSlope (float newSlope) noexcept;

    /** One block: the input's audio channels into the output's audio
        channels, the gain into the output's last channel (two output
        channels: mono, else stereo). */
    void process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    /** r's floor, and the largest smoothing coefficient that settles at r. */
    static constexpr float minimumRatio = 0.01f;
    static float settlingCoefficientLimit (float slope) noexcept;

    /** The last compressed sample of the left (or mono) and the right channel. */
    std::array<float, 2> previousOutput {};
    float slope = 0.5f;
    float preGain = 0.0f;
    float preGainLinear = 1.0f;

private:
    void updateAutoMakeUpGain() noexcept;
    template <bool stereo, bool returnToZero>
    void run (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;
};
} // namespace tolvin::dsp
