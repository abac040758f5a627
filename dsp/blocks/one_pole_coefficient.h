#pragma once

#include <cmath>

namespace tolvin::dsp
{
/** The coefficient of a one-pole smoother with this time constant, in
    seconds: 1 − e^(−1 / (time × sampleRate)); a time of 0 gives 1, so the
    smoothed value follows its input at once. Set-up code only (library exp). */
inline float onePoleCoefficient (float time, float sampleRate) noexcept
{
    return time == 0.0f ? 1.0f : 1.0f - std::exp (-1.0f / (time * sampleRate));
}
} // namespace tolvin::dsp
