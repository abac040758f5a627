#pragma once

#include "dsp/blocks/svf_section.h"

namespace tolvin::dsp::SVF
{
/** Which output of the state-variable filter a section passes on. */
enum class Response
{
    lowPass,
    bandPass,
    highPass
};

/** A two-pole resonant state-variable section with one output chosen at run
    time, its cutoff and damping gliding over 5 ms ramps. Plain value member
    of its owner; audio thread only; allocation-free. */
class MultiModeFilter : public Section<MultiModeFilter>
{
public:
    /** Damping of Q = 1/√2 (k = √2), cutoff 1000 Hz, g 0 until prepare. */
    MultiModeFilter() noexcept : MultiModeFilter (0.70710677f, Response::lowPass) {}

    /** Reads only the spec's sample rate; clears the states. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Clears the states and ends the ramps at their targets. */
    void reset() noexcept { resetStateAndRamps (section); }

    /** Damping from Q: R = 1 / (2 Q). */
    void setQ (float q, bool force = false) noexcept { setHalfDamping (section, 1.0f / (q + q), force); }

    /** Damping from a resonance of 0 to 1, linear in R: 0 gives k = 2, 0.5
        gives k = √2 and 1 gives k = minimumDamping, never 0 (an undamped
        filter rings without bound). */
    void setResonance (float resonance, bool force = false) noexcept;

    /** Takes effect at the next sample; the states are kept. */
    void setResponse (Response newResponse) noexcept { response = newResponse; }

    /** The pointer form of process: at most two channels, in and out
        possibly the same memory. */
    void processChannels (const float* const* input, float* const* output, std::size_t numChannels,
                          std::size_t numSamples) noexcept;

    /** The smallest damping coefficient setResonance gives. */
    static constexpr float minimumDamping = 0.05f;

protected:
    MultiModeFilter (float halfDamping, Response initialResponse) noexcept
        : Section (halfDamping), response (initialResponse)
    {
    }

private:
    Response response;
};

/** The resonant section with a fixed output: low-pass or high-pass. Damping
    of Q = 0.7 at construction. */
template <Response fixedResponse>
class ResonantFilter : public MultiModeFilter
{
public:
    static_assert (fixedResponse != Response::bandPass);

    ResonantFilter() noexcept : MultiModeFilter (1.0f / (0.7f + 0.7f), fixedResponse) {}

    void setResponse (Response) = delete;
};

using ResonantLowPassFilter = ResonantFilter<Response::lowPass>;
using ResonantHighPassFilter = ResonantFilter<Response::highPass>;
} // namespace tolvin::dsp::SVF
