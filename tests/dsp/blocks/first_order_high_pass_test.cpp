/*
 * Tests the first-order high-pass by its coefficients, its magnitude response and its handling of
 * state. The helper returns a prepared filter by value, so each run can start from a fresh one.
 * The response is measured by filtering a unit impulse and evaluating its Fourier sum at single
 * frequencies.
 */
#include "dsp/blocks/first_order_high_pass.h"
#include "tests/dsp/blocks/svf_sections.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using tolvin::dsp::FirstOrderHighPass;

// The frequency and sample rate must be set before prepare(), which takes no arguments.
FirstOrderHighPass preparedHighPass (float frequency, float sampleRate)
{
    FirstOrderHighPass hp;
    hp.frequency = frequency;
    hp.sampleRate = sampleRate;
    hp.prepare();
    return hp;
}

TEST (FirstOrderHighPass, CoefficientsAtTwentyHertz)
{
    const auto hp = preparedHighPass (20.0f, 44100.0f);
    // With k = tan(pi * 20 / 44100), about 0.0014248, the expected numbers are (1 - k) / (1 + k)
    // and 1 / (1 + k).
    EXPECT_NEAR (-hp.c, 0.9971545f, 1e-6f);
    EXPECT_NEAR (hp.b0, 0.9985772f, 1e-6f);
    EXPECT_EQ (hp.b1, -hp.b0);
}

// DC is blocked, the cutoff is 3 dB down and high frequencies pass, from the
// impulse response.
TEST (FirstOrderHighPass, Magnitudes)
{
    for (const auto& [frequency, expected, tolerance] :
         { std::tuple { 0.0, -200.0, 200.0 }, { 20.0, -3.01, 0.02 }, { 10000.0, 0.0, 0.01 } })
    {
        const auto response = []
        {
            auto hp = preparedHighPass (20.0f, 48000.0f);
            // These 131072 samples last about 2.7 s, while a 20 Hz first-order response decays
            // with a time constant of about 8 ms, so cutting it off there does not affect the sum.
            auto impulse = tolvin::test::impulse (1, 1 << 17);
            float* channel[] = { impulse[0].data() };
            juce::dsp::AudioBlock<float> block (channel, 1, impulse[0].size());
            hp.process (juce::dsp::ProcessContextReplacing<float> (block));
            return impulse[0];
        }();
        // One term of a Fourier transform, taken at an arbitrary frequency: at 10 kHz the phase
        // turns back by 75 degrees per sample.
        std::complex<double> sum;
        for (std::size_t n = 0; n < response.size(); ++n)
            sum += static_cast<double> (response[n])
                   * std::polar (1.0, -2.0 * std::numbers::pi * frequency * static_cast<double> (n) / 48000.0);
        // The floor keeps the logarithm finite if the sum is zero.
        const auto decibels = 20.0 * std::log10 (std::max (std::abs (sum), 1e-10));
        EXPECT_NEAR (decibels, expected, tolerance) << frequency << " Hz";
    }
}

TEST (FirstOrderHighPass, InPlaceEqualsSeparateAndChannelsKeepTheirOwnStates)
{
    const auto input = tolvin::test::noise (2, 300, 12);
    auto separate = preparedHighPass (150.0f, 44100.0f);
    auto inPlace = preparedHighPass (150.0f, 44100.0f);
    auto mono = preparedHighPass (150.0f, 44100.0f);

    auto output = input;
    auto buffer = input;
    auto left = tolvin::test::Signal { input[0] };
    const float* in[] = { input[0].data(), input[1].data() };
    float* out[] = { output[0].data(), output[1].data() };
    float* inOut[] = { buffer[0].data(), buffer[1].data() };
    float* monoChannel[] = { left[0].data() };
    juce::dsp::AudioBlock<float> inPlaceBlock (inOut, 2, 300), monoBlock (monoChannel, 1, 300);
    juce::dsp::AudioBlock<float> outBlock (out, 2, 300);
    separate.process (
        juce::dsp::ProcessContextNonReplacing<float> (juce::dsp::AudioBlock<const float> (in, 2, 300), outBlock));
    inPlace.process (juce::dsp::ProcessContextReplacing<float> (inPlaceBlock));
    mono.process (juce::dsp::ProcessContextReplacing<float> (monoBlock));

    EXPECT_EQ (buffer, output);
    // The left channel run alone must match the left of the stereo run bit for bit, so the right
    // one cannot have touched its state.
    EXPECT_EQ (left[0], output[0]);
}

TEST (FirstOrderHighPass, NonFiniteInputLeavesNothingBehind)
{
    auto hp = preparedHighPass (20.0f, 48000.0f);
    std::vector<float> samples (64, std::numeric_limits<float>::quiet_NaN());
    float* channel[] = { samples.data() };
    juce::dsp::AudioBlock<float> block (channel, 1, samples.size());
    hp.process (juce::dsp::ProcessContextReplacing<float> (block));

    // The filter is not prepared again: a NaN kept in its recursive state would feed back into all
    // later output.
    std::fill (samples.begin(), samples.end(), 0.5f);
    hp.process (juce::dsp::ProcessContextReplacing<float> (block));
    for (const auto x : samples)
        ASSERT_TRUE (std::isfinite (x));
}
} // namespace
