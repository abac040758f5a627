/*
 * Draws Gaussian values in pairs from uniform ones. next returns one value of a pair and keeps the
 * other in cached for the following call; state advances only when a new pair is drawn.
 */
#include "dsp/blocks/gaussian_noise.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tolvin::dsp
{
namespace
{
    constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
    constexpr std::uint64_t mask48 = (std::uint64_t { 1 } << 48) - 1;
    /** The float just below 1 but one, so that 2u − 1 stays below 1. */
    const float largestUniform = std::bit_cast<float> (0x3F7FFFFEu);

    float nextUniform (std::uint64_t& state) noexcept
    {
        state = (state * multiplier + 11) & mask48;
        // Takes the upper 32 of the 48 bits, as the low bits of such a generator repeat after
        // short periods.
        const auto bits = static_cast<std::uint32_t> (state >> 16);
        return std::min (static_cast<float> (bits) * 0x1.0p-32f, largestUniform);
    }

    /** ln s from the bits of s: exact enough for noise, far cheaper than log. */
    float fastLog (float s) noexcept
    {
        const auto bits = std::bit_cast<std::uint32_t> (s);
        const auto m = std::bit_cast<float> ((bits & 0x7FFFFFu) | 0x3F000000u);
        const auto log2 =
            static_cast<float> (bits) * 0x1.0p-23f - 124.22552f - 1.4980303f * m - 1.72588f / (0.35208872f + m);
        return 0.6931472f * log2;
    }
} // namespace

float GaussianNoise::next() noexcept
{
    if (cached != 0.0f)
    {
        // The cached value is unscaled, so changes to mean or stddev since the last call apply to
        // it too.
        const auto value = cached * stddev + mean;
        cached = 0.0f;
        return value;
    }

    float g1 = 0.0f;
    float g2 = 0.0f;
    float s = 0.0f;
    do
    {
        g1 = 2.0f * nextUniform (state) - 1.0f;
        g2 = 2.0f * nextUniform (state) - 1.0f;
        s = g2 * g2 + g1 * g1;
    } while (s >= 1.0f || s == 0.0f);

    const auto f = std::sqrt (-2.0f * fastLog (s) / s);
    cached = f * g1;
    return g2 * stddev * f + mean;
}
} // namespace tolvin::dsp
