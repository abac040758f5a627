#pragma once

#include <bit>
#include <cstdint>

namespace tolvin::dsp
{
/** log2 (x) for x > 0, to about 1e-5, from the float's bit pattern: the
    exponent gives the whole part and a rational fit of the mantissa the rest.
    fastLog2 (x) × decibelsPerLog2 is x in decibels. No library call, so per
    sample loops can afford it. */
inline float fastLog2 (float x) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t> (x);
    const auto mantissa = std::bit_cast<float> ((bits & 0x007FFFFFu) | 0x3F000000u);
    return static_cast<float> (bits) * 1.1920929e-7f - 124.22552f - 1.4980303f * mantissa
           - 1.72588f / (mantissa + 0.35208872f);
}

/** About e^y: ((y + 64) / (y − 64))^32, one division and five squarings.
    Exactly 1 at 0; meant for |y| well below 64, where audio levels and gains
    in decibels × decibelsToExponent stay. */
inline float fastExp32 (float y) noexcept
{
    auto r = (y + 64.0f) / (y - 64.0f);
    r *= r;
    r *= r;
    r *= r;
    r *= r;
    r *= r;
    return r;
}

/** 20 log10 (2): a level in decibels is fastLog2 (level) × this. */
inline constexpr float decibelsPerLog2 = 6.0206f;
/** ln (10) / 20: a gain in decibels is fastExp32 (dB × this) as a factor. */
inline constexpr float decibelsToExponent = 0.115129255f;
} // namespace tolvin::dsp
