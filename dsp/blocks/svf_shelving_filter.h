#pragma once

#include "dsp/blocks/svf_section.h"

#include <utility>

namespace tolvin::dsp::SVF
{
/** A shelving filter in trapezoidal state-variable form with one gain below
    the cutoff and one above it, the geometric mean of the two at the cutoff.
    Runs by block with its own smoothed gains, or by sample with the two
    gains given per sample. Plain value member of its owner; audio thread
    only; allocation-free. */
class ShelvingFilter : public Section<ShelvingFilter>
{
public:
    /** Cutoff 1000 Hz, Q 1/√2, 0 dB either side; g 0 until prepare, so the
        filter passes its input scaled by the gain above the cutoff. */
    ShelvingFilter() noexcept;

    /** Reads only the spec's sample rate; ends every ramp and clears the
        states. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Clears the states and ends every ramp at its target. */
    void reset() noexcept;

    /** The gain below the cutoff, in dB; silenceDecibels or less is silence. */
    void setGainDecibels (float decibels, bool force = false) noexcept;
    /** The gain above the cutoff, in dB; a difference from the gain below of
        silenceDecibels or less makes the high band silent. */
    void setAboveGainDecibels (float decibels, bool force = false) noexcept;
    void setQ (float q, bool force = false) noexcept;

    /** The pointer form of process: at most two channels, in and out
        possibly the same memory. */
    void processChannels (const float* const* input, float* const* output, std::size_t numChannels,
                          std::size_t numSamples) noexcept;

    /** One sample of channel 0 with the linear gains below and above the
        cutoff; steps the frequency and damping ramps, not the gain ramps. */
    float processSampleWithGains (float x, float belowGain, float aboveGain) noexcept;

    /** As processSampleWithGains for a frame of two channels, one step of
        the ramps for the frame. */
    std::pair<float, float> processStereoSampleWithGains (std::pair<float, float> x, float belowGain,
                                                          float aboveGain) noexcept;

    /** Gains (and gain differences) at or below this count as silence. */
    static constexpr float silenceDecibels = -100.0f;

private:
    void updateShelfGain (bool force) noexcept;

    float belowGainDecibels = 0.0f;
    float aboveGainDecibels = 0.0f;
    float q = 0.70710677f;
    /** Linear gain below the cutoff. */
    SmoothedValues<2>::Value belowGain;
    /** m = (above / below)^(1/4), linear. */
    SmoothedValues<2>::Value shelfFactor;
};
} // namespace tolvin::dsp::SVF
