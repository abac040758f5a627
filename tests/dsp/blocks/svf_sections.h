#pragma once

#include "dsp/blocks/svf_peaking_equalizer.h"
#include "dsp/blocks/svf_resonant_filter.h"
#include "dsp/blocks/svf_shelving_filter.h"
#include "tests/support/test_signals.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace tolvin::test
{
/** Runs the signal (one or two channels) through the section in blocks of the
    given lengths in turn, separate input and output, and returns the output. */
template <typename Section>
Signal filterInBlocks (Section& section, const Signal& input, std::initializer_list<std::size_t> blockLengths)
{
    Signal output (input.size(), std::vector<float> (input[0].size()));
    std::size_t start = 0;
    for (auto length = blockLengths.begin(); start < input[0].size();)
    {
        const auto n = std::min (*length, input[0].size() - start);
        std::array<const float*, 2> in {};
        std::array<float*, 2> out {};
        for (std::size_t c = 0; c < input.size(); ++c)
        {
            in[c] = input[c].data() + start;
            out[c] = output[c].data() + start;
        }
        const juce::dsp::AudioBlock<const float> inBlock (in.data(), input.size(), n);
        juce::dsp::AudioBlock<float> outBlock (out.data(), input.size(), n);
        section.process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
        start += n;
        if (std::next (length) != blockLengths.end())
            ++length;
    }
    return output;
}

/** |H| in dB at the frequency, from the first samples of the impulse
    response of a section prepared at the sample rate and settled. */
template <typename Section>
double magnitudeDecibels (Section section, double sampleRate, double frequency)
{
    constexpr std::size_t length = 1 << 15;
    const auto response = filterInBlocks (section, impulse (1, length), { 128 })[0];
    std::complex<double> sum;
    for (std::size_t n = 0; n < length; ++n)
        sum += static_cast<double> (response[n])
               * std::polar (1.0, -2.0 * std::numbers::pi * frequency * static_cast<double> (n) / sampleRate);
    return 20.0 * std::log10 (std::abs (sum));
}

inline juce::dsp::ProcessSpec specAt (double sampleRate)
{
    return { sampleRate, 512, 2 };
}
} // namespace tolvin::test

namespace tolvin::test
{
/** A sine of unit amplitude. */
inline std::vector<float> sine (double frequency, double sampleRate, std::size_t length)
{
    std::vector<float> samples (length);
    for (std::size_t n = 0; n < length; ++n)
        samples[n] =
            static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (n) / sampleRate));
    return samples;
}

/** The largest magnitude of the last quarter of the samples: the steady
    amplitude of a filtered sine. */
inline float steadyAmplitude (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (auto n = samples.size() * 3 / 4; n < samples.size(); ++n)
        peak = std::max (peak, std::abs (samples[n]));
    return peak;
}
} // namespace tolvin::test
