/*
 * Checks the Butterworth design functions against known coefficients, against the gain they must
 * have at the cut-off and in the pass band, and for stability at extreme cut-offs. It also checks
 * the bilinear transform on small sections worked out by hand. The designs are written into a
 * caller-sized span whose length sets the order, two per section. Sections hold their coefficients
 * in ascending powers of z, so num2 and den2 belong to z squared.
 */
#include "dsp/blocks/butterworth_design.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
using tolvin::dsp::SecondOrderSection;

using Design = void (*) (std::span<SecondOrderSection>, double, double) noexcept;

/** The gain of a digital design at a frequency, from its double coefficients. */
double gainAt (const std::vector<SecondOrderSection>& design, double frequency, double sampleRate)
{
    // A point on the unit circle: 0 Hz gives z = 1 and half the sample rate gives z = -1.
    const auto z = std::polar (1.0, 2.0 * std::numbers::pi * frequency / sampleRate);
    std::complex<double> h = 1.0;
    // The sections run in series, so their responses multiply.
    for (const auto& s : design)
        h *= (s.num0 + s.num1 * z + s.num2 * z * z) / (s.den0 + s.den1 * z + s.den2 * z * z);
    return std::abs (h);
}

// Marks a coefficient that a case does not check. It is compared exactly, so it must not equal any
// real expected value.
constexpr double notGiven = -100.0;

// One section of a design with its expected values in the usual b and a notation, where a0 is 1
// and therefore not listed.
struct CoefficientCase
{
    const char* what;
    Design design;
    std::size_t numSections;
    std::size_t section;
    double b0, b1, b2, a1, a2;
};

// The one-section rows can be checked by hand. The low pass at z = 1 gives 4 * 0.00391613 / (1 -
// 1.81534108 + 0.83100559), which is 1, and the high pass gives the same at z = -1.
const CoefficientCase coefficientCases[] = {
    { "low pass one section", tolvin::dsp::designButterworthLowPass, 1, 0, 0.00391613, 0.00783225, 0.00391613,
      -1.81534108, 0.83100559 },
    { "high pass one section", tolvin::dsp::designButterworthHighPass, 1, 0, 0.91158667, -1.82317334, 0.91158667,
      -1.81534108, 0.83100559 },
    { "low pass two sections first", tolvin::dsp::designButterworthLowPass, 2, 0, notGiven, notGiven, notGiven,
      -1.88855595, 0.90485223 },
    { "low pass two sections second", tolvin::dsp::designButterworthLowPass, 2, 1, notGiven, notGiven, notGiven,
      -1.76950435, 0.78477333 },
};

using ButterworthCoefficients = ::testing::TestWithParam<CoefficientCase>;

// Known designs at 1 kHz and 48 kHz, in the negative-power form.
TEST_P (ButterworthCoefficients, MatchKnownValues)
{
    const auto& c = GetParam();
    std::vector<SecondOrderSection> design (c.numSections);
    c.design (design, 1000.0, 48000.0);

    const auto& s = design[c.section];
    // Dividing numerator and denominator by z squared turns ascending powers into negative ones,
    // which reverses the order: num2 becomes b0 and den0 becomes a2.
    const std::pair<double, double> pairs[] = {
        { s.num2, c.b0 }, { s.num1, c.b1 }, { s.num0, c.b2 }, { s.den1, c.a1 }, { s.den0, c.a2 }
    };
    for (const auto& [actual, expected] : pairs)
    {
        if (expected != notGiven)
        {
            EXPECT_NEAR (actual, expected, 1e-7);
        }
    }
    // Exact, because the values above are only comparable when the section is normalised to a
    // leading 1.
    EXPECT_EQ (s.den2, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Cases, ButterworthCoefficients, ::testing::ValuesIn (coefficientCases),
                          tolvin::test::NameFromWhat {});

// Every order passes its pass band at unity and is 3 dB down at the cut-off,
// the low-pass at 0 Hz and the high-pass at half the sample rate.
TEST (ButterworthDesign, UnityPassBandAndMinusThreeDecibelsAtTheCutOffForEveryOrder)
{
    const auto halfPower = 1.0 / std::sqrt (2.0);

    // The highest cut-off, 20 kHz, stays below half of the lowest rate, 22.05 kHz, so the exact
    // gains apply to every combination. One to six sections are orders 2 to 12.
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto cutoff : { 30.0, 1000.0, 12000.0, 20000.0 })
            for (std::size_t numSections = 1; numSections <= 6; ++numSections)
            {
                SCOPED_TRACE (testing::Message()
                              << sampleRate << " Hz, cut-off " << cutoff << ", " << numSections << " sections");
                std::vector<SecondOrderSection> design (numSections);

                tolvin::dsp::designButterworthLowPass (design, cutoff, sampleRate);
                EXPECT_NEAR (gainAt (design, 0.0, sampleRate), 1.0, 1e-9);
                EXPECT_NEAR (gainAt (design, cutoff, sampleRate), halfPower, 1e-9);

                tolvin::dsp::designButterworthHighPass (design, cutoff, sampleRate);
                EXPECT_NEAR (gainAt (design, sampleRate / 2.0, sampleRate), 1.0, 1e-9);
                EXPECT_NEAR (gainAt (design, cutoff, sampleRate), halfPower, 1e-9);
            }
}

// A cut-off at or above half the sample rate must still give poles inside
// the unit circle (in the float coefficients that run): a2 < 1 and
// |a1| < 1 + a2 for every section.
TEST (ButterworthDesign, CutOffAtOrAboveHalfTheSampleRateStaysStable)
{
    const Design designs[] = { tolvin::dsp::designButterworthLowPass, tolvin::dsp::designButterworthHighPass };
    constexpr double sampleRate = 48000.0;

    for (const auto design : designs)
        for (const auto cutoff : { 24000.0, 30000.0, 48000.0, 200000.0 })
            for (std::size_t numSections = 1; numSections <= 4; ++numSections)
            {
                SCOPED_TRACE (testing::Message() << "cut-off " << cutoff << ", " << numSections << " sections");
                std::vector<SecondOrderSection> sections (numSections);
                design (sections, cutoff, sampleRate);

                for (const auto& s : sections)
                {
                    // Checked after the conversion to float, since a double just below 1 can round
                    // to 1.0f and put a pole on the unit circle.
                    const auto a1 = static_cast<float> (s.den1);
                    const auto a2 = static_cast<float> (s.den0);
                    ASSERT_TRUE (std::isfinite (a1) && std::isfinite (a2));
                    EXPECT_LT (a2, 1.0f);
                    EXPECT_LT (std::abs (a1), 1.0f + a2);
                    EXPECT_TRUE (std::isfinite (s.num0) && std::isfinite (s.num1) && std::isfinite (s.num2));
                }
            }
}

// A section in s and the section in z expected from it. Both list num0 to num2 and then den0 to
// den2, so { 1, 0, 0, 1, 1, 0 } is 1 / (s + 1).
struct TransformCase
{
    const char* what;
    SecondOrderSection analog;
    double sampleRate;
    SecondOrderSection expected;
};

// The transform puts K (z - 1) / (z + 1) in place of s, with K twice the sample rate, and
// multiplies through by (z + 1) squared. In the first case K is 2 and the denominator becomes (3 z
// - 1)(z + 1).
const TransformCase transformCases[] = {
    // 1 / (s + 1) at 1 Hz: (z + 1)² / (3 z² + 2 z - 1), then divided by 3.
    { "normalised by the z squared coefficient",
      { 1, 0, 0, 1, 1, 0 },
      1.0,
      { 1.0 / 3, 2.0 / 3, 1.0 / 3, -1.0 / 3, 2.0 / 3, 1 } },
    // (s² + 1) / (s² + 2 s + 1) at 0.5 Hz (K = 1): the denominator comes out as 4 z².
    { "second order numerator and denominator", { 1, 0, 1, 1, 2, 1 }, 0.5, { 0.5, 0, 0.5, 0, 0, 1 } },
    // den z² coefficient p + qK + rK² = -2 + 2 + 0 = 0: left un-normalised.
    { "zero z squared coefficient left as it is", { 1, 0, 0, -2, 1, 0 }, 1.0, { 1, 2, 1, -4, -4, 0 } },
};

using BilinearTransform = ::testing::TestWithParam<TransformCase>;

TEST_P (BilinearTransform, MapsAnalogToDigital)
{
    // A copy, because the transform overwrites the section it is given.
    auto section = GetParam().analog;
    tolvin::dsp::bilinearTransform (section, GetParam().sampleRate);

    const auto& e = GetParam().expected;
    EXPECT_DOUBLE_EQ (section.num0, e.num0);
    EXPECT_DOUBLE_EQ (section.num1, e.num1);
    EXPECT_DOUBLE_EQ (section.num2, e.num2);
    EXPECT_DOUBLE_EQ (section.den0, e.den0);
    EXPECT_DOUBLE_EQ (section.den1, e.den1);
    EXPECT_DOUBLE_EQ (section.den2, e.den2);
}

INSTANTIATE_TEST_SUITE_P (Cases, BilinearTransform, ::testing::ValuesIn (transformCases),
                          tolvin::test::NameFromWhat {});
} // namespace
