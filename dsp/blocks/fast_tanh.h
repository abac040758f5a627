#pragma once

#include <cmath>

namespace tolvin::dsp
{
/** The hyperbolic tangent for per-sample loops, within 0.001 of std::tanh:
    e^x taken as (1 + x/16)^16, so tanh x = (b − a) / (b + a) with
    b = (16 + x)^16 and a = (16 − x)^16, each made by four squarings. Values
    below 0.01 in magnitude are returned as they are, from 16 on ±1; the single
    precision result is exactly ±1 from about 7.65. A NaN stays a NaN. */
inline float fastTanh (float x) noexcept
{
    constexpr float linearBelow = 0.01f;
    constexpr float saturatedFrom = 16.0f;
    constexpr float exponentSteps = 16.0f;

    if (std::abs (x) <= linearBelow)
        return x;
    if (std::abs (x) >= saturatedFrom)
        return std::copysign (1.0f, x);

    const auto toTheSixteenth = [] (float base)
    {
        base *= base;
        base *= base;
        base *= base;
        return base * base;
    };
    const auto a = toTheSixteenth (x - exponentSteps);
    const auto b = toTheSixteenth (x + exponentSteps);
    return (b - a) / (b + a);
}
} // namespace tolvin::dsp
