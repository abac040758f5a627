#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tolvin::dsp
{
/** The bilinear one-pole, one-zero high-pass H(z) = b0 (1 − z⁻¹) / (1 − a z⁻¹),
    used as a DC blocker; one state per channel, at most two channels. The
    owner sets sampleRate and frequency, then calls prepare. Audio thread
    only; allocation-free. */
struct FirstOrderHighPass
{
    /** Coefficients from sampleRate and frequency; clears the states. */
    void prepare() noexcept;

    /** Filters every channel of the output block from the same channel of the
        input block (possibly the same memory). States that went non-finite
        are cleared at the end, so the next finite block is finite. */
    void process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    std::array<float, 2> state {};
    float b0 = 1.0f;
    /** Always −b0. */
    float b1 = -1.0f;
    /** The pole, negated: c = −a. */
    float c = 0.0f;
    /** In Hz. */
    float sampleRate = 44100.0f;
    /** The cutoff in Hz. */
    float frequency = 20.0f;
};
} // namespace tolvin::dsp
