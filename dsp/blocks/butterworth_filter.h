#pragma once

#include "dsp/blocks/butterworth_design.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace tolvin::dsp
{
/** A Butterworth low- or high-pass of even order: designed in double
    precision, run in single precision as a cascade of transposed direct form
    II sections, each keeping state for up to MaxChannels channels.

    Callers change it by setting `frequency` or `mode`, or by resizing
    `design` (new sections zero), and then calling updateCoefficients, which
    also clears the state. Audio thread only; memory is allocated only when the
    number of sections changes. */
template <std::size_t MaxChannels>
class ButterworthFilter
{
public:
    enum Mode : int
    {
        lowPass = 0,
        highPass = 1
    };

    /** One float section with its state for every channel. */
    struct Section
    {
        std::array<float, MaxChannels> s1 {}, s2 {};
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        /** Zeroes the state and keeps the coefficients. */
        void reset() noexcept;

        /** Runs the section from the context's input block to its output block,
            over the output block's channels (at most MaxChannels). A channel's
            state that went non-finite is cleared at the end, so the next
            finite block is finite. */
        void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
        void process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    private:
        void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;
    };

    /** The float sections that run, in cascade order. */
    std::vector<Section> sections;
    /** The double-precision design; twice its length is the filter's order. */
    std::vector<SecondOrderSection> design = std::vector<SecondOrderSection> (1);
    /** Cut-off (-3 dB), Hz. */
    float frequency = 1000.0f;
    float sampleRate = 10000.0f;
    /** lowPass or highPass; any other value keeps the existing design. */
    int mode = lowPass;

    /** Takes the spec's sample rate, clears the state and designs the filter. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Designs `design` for the mode, frequency and sample rate, copies it into
        the float sections (as many as `design` holds) and clears their state. */
    void updateCoefficients();

    /** Zeroes every section's state. */
    void reset() noexcept;

    /** Runs the cascade: the first section from input to output, the others in
        place on the output. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    void process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;
};

extern template class ButterworthFilter<1>;
extern template class ButterworthFilter<2>;
} // namespace tolvin::dsp
