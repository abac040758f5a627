#include "dsp/blocks/butterworth_design.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvin::dsp
{
namespace
{
    // The highest cut-off designed, as a fraction of the sample rate. At half the
    // sample rate the pre-warped frequency is infinite (the poles sit on z = -1)
    // and above it the poles leave the unit circle; the nodes' largest setting,
    // 22 kHz at 44.1 kHz, lies below this.
    constexpr double maximumCutoffFraction = 0.499;

    /** Pre-warped analog cut-off in rad/s: 2 fs tan(pi f / fs). */
    double prewarpedCutoff (double frequency, double sampleRate) noexcept
    {
        const auto clamped = std::min (frequency, maximumCutoffFraction * sampleRate);
        const auto warpedHz = std::tan (std::numbers::pi * clamped / sampleRate) * sampleRate / std::numbers::pi;
        return 2.0 * std::numbers::pi * warpedHz;
    }

    /** Angle of the left-half-plane upper pole of section k of the analog
        prototype of order 2N. */
    double poleAngle (std::size_t k, std::size_t numSections) noexcept
    {
        const auto n = static_cast<double> (numSections);
        return (2.0 * n + 2.0 * static_cast<double> (k) + 1.0) * std::numbers::pi / (4.0 * n);
    }
} // namespace

void bilinearSubstitute (double k, double& p, double& q, double& r) noexcept
{
    const auto kk = k * k;
    const auto z0 = p - q * k + r * kk;
    const auto z1 = 2.0 * p - 2.0 * r * kk;
    const auto z2 = p + q * k + r * kk;
    p = z0;
    q = z1;
    r = z2;
}

void bilinearTransform (SecondOrderSection& s, double sampleRate) noexcept
{
    const auto k = 2.0 * sampleRate;
    bilinearSubstitute (k, s.num0, s.num1, s.num2);
    bilinearSubstitute (k, s.den0, s.den1, s.den2);

    const auto d = s.den2;
    if (d == 0.0 || d == 1.0)
        return;

    const auto scale = 1.0 / d;
    for (auto* c : { &s.num0, &s.num1, &s.num2, &s.den0, &s.den1 })
        *c *= scale;
    s.den2 = 1.0;
}

void designButterworthLowPass (std::span<SecondOrderSection> sections, double frequency, double sampleRate) noexcept
{
    const auto inverseOmega = 1.0 / prewarpedCutoff (frequency, sampleRate);

    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        auto& s = sections[k];
        s = { 1.0,
              0.0,
              0.0,
              1.0,
              std::cos (poleAngle (k, sections.size())) * (-2.0 * inverseOmega),
              inverseOmega * inverseOmega };
        bilinearTransform (s, sampleRate);
    }
}

void designButterworthHighPass (std::span<SecondOrderSection> sections, double frequency, double sampleRate) noexcept
{
    const auto omega = prewarpedCutoff (frequency, sampleRate);

    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        auto& s = sections[k];
        s = { 0.0, 0.0, 1.0, omega * omega, -2.0 * std::cos (poleAngle (k, sections.size())) * omega, 1.0 };
        bilinearTransform (s, sampleRate);
    }
}
} // namespace tolvin::dsp
