#pragma once

#include "dsp/blocks/svf_section.h"

#include <utility>

namespace tolvin::dsp::SVF
{
/** A bell equaliser in trapezoidal state-variable form: a gain at the centre
    frequency, with a bandwidth that scales with 1/√gain so that a boost and a
    cut of the same size in dB mirror each other. Runs by block with its own
    smoothed gain, or by sample with a gain given per sample. Plain value
    member of its owner; audio thread only; allocation-free. */
class PeakingEqualizer : public Section<PeakingEqualizer>
{
public:
    /** Centre 1000 Hz, Q 0.5, 0 dB; g 0 (a pass-through) until prepare. */
    PeakingEqualizer() noexcept;

    /** Reads only the spec's sample rate; ends every ramp and clears the
        states. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Clears the states and ends every ramp at its target. */
    void reset() noexcept;

    /** The gain at the centre frequency, in dB. */
    void setGainDecibels (float decibels, bool force = false) noexcept;
    void setQ (float q, bool force = false) noexcept;

    /** The pointer form of process: at most two channels, in and out
        possibly the same memory. */
    void processChannels (const float* const* input, float* const* output, std::size_t numChannels,
                          std::size_t numSamples) noexcept;

    /** One sample of channel 0 with the linear gain G at the centre
        frequency (taken as at least minimumGain); steps only the frequency
        ramp. */
    float processSampleWithGain (float x, float gain) noexcept;

    /** As processSampleWithGain for a frame of two channels, with one step
        of the frequency ramp. */
    std::pair<float, float> processStereoSampleWithGain (std::pair<float, float> x, float gain) noexcept;

    /** √ of the linear peak gain, as last set or ticked. */
    float getAmplitude() const noexcept { return amplitude; }

    /** The smallest per-sample gain: 0 would make the damping infinite. */
    static constexpr float minimumGain = 1.0e-10f;

private:
    /** Takes a waiting sample in, then the gain; steps g and returns the
        frame's coefficients. */
    TickCoefficients takeGain (float gain) noexcept;

    float q = 0.5f;
    /** √ of the linear peak gain, as last set or ticked. */
    float amplitude = 1.0f;
    float gainDecibels = 0.0f;
    SmoothedValues<2>::Value gain;
};
} // namespace tolvin::dsp::SVF
