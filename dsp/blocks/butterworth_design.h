#pragma once

#include <span>

namespace tolvin::dsp
{
/** A second-order section: H = (num0 + num1 v + num2 v²) / (den0 + den1 v + den2 v²),
    with v = s for an analog section and v = z for a digital one. In the
    negative-power form of a digital section b0 = num2, b1 = num1, b2 = num0,
    a1 = den1 and a2 = den0. A new section is all zeros. */
struct SecondOrderSection
{
    double num0 = 0.0, num1 = 0.0, num2 = 0.0;
    double den0 = 0.0, den1 = 0.0, den2 = 0.0;
};

/** Maps the polynomial p + q s + r s² through s = K (z - 1) / (z + 1),
    multiplied by (z + 1)², in place; the result is in ascending powers of z. */
void bilinearSubstitute (double k, double& p, double& q, double& r) noexcept;

/** Turns an analog section into a digital one in place (K = 2 × sampleRate,
    no pre-warping), then divides every coefficient by den2 so that den2 is
    exactly 1; a section whose den2 comes out 0 or 1 is left as it is. */
void bilinearTransform (SecondOrderSection& section, double sampleRate) noexcept;

/** Overwrites every section with the digital Butterworth low-pass of order
    2 × sections.size() (at least one section), -3 dB at the frequency, unity
    gain at 0 Hz, sections in order of falling pole quality. A frequency at or
    above half the sample rate is designed just below it, so the result stays
    stable. */
void designButterworthLowPass (std::span<SecondOrderSection> sections, double frequency, double sampleRate) noexcept;

/** The high-pass counterpart of designButterworthLowPass: unity gain at half
    the sample rate. */
void designButterworthHighPass (std::span<SecondOrderSection> sections, double frequency, double sampleRate) noexcept;
} // namespace tolvin::dsp
