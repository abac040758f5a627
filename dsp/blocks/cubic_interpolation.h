#pragma once

namespace tolvin::dsp
{
/** The Catmull-Rom spline through y1 (t = 0) and y2 (t = 1), its tangents
    taken from y0 and y3. */
constexpr float interpolateCubic (float y0, float y1, float y2, float y3, float t) noexcept
{
    const auto a3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    const auto a2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const auto a1 = 0.5f * (y2 - y0);
    return ((a3 * t + a2) * t + a1) * t + y1;
}
} // namespace tolvin::dsp
