#include "tests/dsp/blocks/half_band_chain.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>
#include <string>

namespace
{
using tolvin::test::HalfBandChain;
using tolvin::test::Signal;

// Tones sit on exact bins of an analysis window of this many base-rate
// samples (so that a plain FFT measures them without leakage), after this
// many samples of warm-up, which outlast every chain's impulse response.
constexpr std::size_t analysisLength = 4096;
constexpr std::size_t warmUpLength = 512;
constexpr double toneAmplitude = 0.08;

struct ResponseCase
{
    double sampleRate;
    std::uint32_t numStages;
};

std::string describe (const ResponseCase& c)
{
    return std::to_string (static_cast<int> (c.sampleRate)) + " Hz, " + std::to_string (c.numStages) + " stages";
}

void PrintTo (const ResponseCase& c, std::ostream* os)
{
    *os << describe (c);
}

// A sum of equal sines on the given bins of the analysis window, at a rate of
// `oversampling` samples per base-rate sample.
std::vector<float> multiTone (const std::set<std::size_t>& bins, std::size_t oversampling)
{
    const auto period = analysisLength * oversampling;
    std::vector<float> signal ((warmUpLength + analysisLength) * oversampling);
    for (std::size_t n = 0; n < signal.size(); ++n)
    {
        double sum = 0.0;
        for (const auto bin : bins)
            sum += toneAmplitude
                   * std::sin (juce::MathConstants<double>::twoPi * static_cast<double> ((bin * n) % period)
                                   / static_cast<double> (period)
                               + static_cast<double> (bin));
        signal[n] = static_cast<float> (sum);
    }
    return signal;
}

// The amplitude of every bin of the last analysis window of the signal (one
// window is `oversampling` times the base-rate window long).
std::vector<double> binAmplitudes (const std::vector<float>& signal, std::size_t oversampling)
{
    const auto length = analysisLength * oversampling;
    juce::dsp::FFT fft (static_cast<int> (std::log2 (static_cast<double> (length))));
    std::vector<float> data (2 * length, 0.0f);
    std::copy (signal.end() - static_cast<std::ptrdiff_t> (length), signal.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    std::vector<double> amplitudes (length / 2);
    for (std::size_t k = 0; k < amplitudes.size(); ++k)
        amplitudes[k] = 2.0 * data[k] / static_cast<double> (length);
    return amplitudes;
}

double decibels (double amplitude)
{
    return 20.0 * std::log10 (amplitude);
}

std::size_t binOf (double frequency, double sampleRate)
{
    return static_cast<std::size_t> (frequency * analysisLength / sampleRate);
}

// Tones across the pass band, up to its edge at 17 kHz.
std::set<std::size_t> passBandBins (double sampleRate)
{
    std::set<std::size_t> bins;
    for (const double frequency : { 40.0, 200.0, 1000.0, 3000.0, 6100.0, 9900.0, 13000.0, 15500.0, 17000.0 })
        bins.insert (binOf (frequency, sampleRate));
    return bins;
}

class HalfBandResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// Up and back down, every tone of the pass band keeps its level within
// ±0.001 dB.
TEST_P (HalfBandResponse, RoundTripIsFlatToTheBandEdge)
{
    const auto& c = GetParam();
    HalfBandChain chain (c.sampleRate, c.numStages, 1);
    const auto bins = passBandBins (c.sampleRate);
    const auto output = chain.roundTrip ({ multiTone (bins, 1) }, { 128 })[0];
    const auto amplitudes = binAmplitudes (output, 1);

    double worst = 0.0;
    for (const auto bin : bins)
    {
        const auto deviation = decibels (amplitudes[bin] / toneAmplitude);
        EXPECT_LE (std::abs (deviation), 0.001) << describe (c) << ", " << bin * c.sampleRate / analysisLength << " Hz";
        worst = std::max (worst, std::abs (deviation));
    }
    std::cout << describe (c) << ": round trip within ±" << worst << " dB to 17 kHz\n";
}

// On the way up, everything that is not one of the tones (above all their
// images around multiples of the base rate) stays 95 dB below them.
TEST_P (HalfBandResponse, UpsamplingImagesAreAtLeast95DbDown)
{
    const auto& c = GetParam();
    HalfBandChain chain (c.sampleRate, c.numStages, 1);
    const auto bins = passBandBins (c.sampleRate);
    const auto oversampling = std::size_t { 1 } << c.numStages;
    const auto output = chain.upsample ({ multiTone (bins, 1) }, { 128 })[0];
    const auto amplitudes = binAmplitudes (output, oversampling);

    double loudest = 0.0;
    std::size_t loudestBin = 0;
    for (std::size_t k = 1; k < amplitudes.size(); ++k)
    {
        if (bins.count (k) == 0 && amplitudes[k] > loudest)
        {
            loudest = amplitudes[k];
            loudestBin = k;
        }
    }

    const auto level = decibels (loudest / toneAmplitude);
    EXPECT_LE (level, -95.0) << describe (c) << ", at " << loudestBin * c.sampleRate / analysisLength << " Hz";
    std::cout << describe (c) << ": images " << -level << " dB down\n";
}

// On the way down, tones that would fold into the pass band (from the base
// rate less 17 kHz up to the highest rate's half) arrive 95 dB down.
TEST_P (HalfBandResponse, DownsamplingAliasesAreAtLeast95DbDown)
{
    const auto& c = GetParam();
    HalfBandChain chain (c.sampleRate, c.numStages, 1);
    const auto oversampling = std::size_t { 1 } << c.numStages;
    const auto highRate = c.sampleRate * static_cast<double> (oversampling);

    std::set<std::size_t> bins;
    const auto lowest = c.sampleRate - 17000.0 + 10.0;
    const auto highest = highRate * 0.5 - 100.0;
    for (int t = 0; t < 9; ++t)
        bins.insert (binOf (lowest + (highest - lowest) * t / 8.0, c.sampleRate));

    const auto output = chain.downsample ({ multiTone (bins, oversampling) }, { 128 * oversampling })[0];
    const auto amplitudes = binAmplitudes (output, 1);

    double loudest = 0.0;
    for (std::size_t k = 1; k <= binOf (17000.0, c.sampleRate); ++k)
        loudest = std::max (loudest, amplitudes[k]);

    const auto level = decibels (loudest / toneAmplitude);
    EXPECT_LE (level, -95.0) << describe (c);
    std::cout << describe (c) << ": aliases " << -level << " dB down\n";
}

std::vector<ResponseCase> responseCases()
{
    std::vector<ResponseCase> cases;
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (std::uint32_t n = 1; n <= 5; ++n)
            cases.push_back ({ sampleRate, n });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndStages, HalfBandResponse, ::testing::ValuesIn (responseCases()),
                          [] (const auto& info)
                          {
                              return std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz_"
                                     + std::to_string (info.param.numStages) + "stages";
                          });
} // namespace
