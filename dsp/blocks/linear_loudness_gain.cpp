#include "dsp/blocks/linear_loudness_gain.h"

#include <cmath>

namespace tolvin::dsp
{
namespace
{
    constexpr float silenceDecibels = -100.0f;
    /** 20 log10 (0.5): half this far below full makes the curve a line. */
    constexpr float lineDecibels = -6.0206f;
    constexpr float lineTolerance = 0.01f;

    float gainOf (float decibels) noexcept
    {
        return decibels <= silenceDecibels ? 0.0f : std::pow (10.0f, decibels / 20.0f);
    }
} // namespace

LinearLoudnessGain::LinearLoudnessGain() noexcept
{
    value.rampTime = 0.01f;
    value.reset();
    setRange (-10.0f, 0.0f);
    value.rampTime = rampTime;
    value.reset();
}

void LinearLoudnessGain::setRange (float dBGainAtHalf, float dBGainAtFull) noexcept
{
    // Below −100 dB the ratio is taken as −100 dB, the steepest finite curve.
    const auto ratioDecibels = std::max (dBGainAtHalf - dBGainAtFull, silenceDecibels);
    const auto r = std::pow (10.0f, ratioDecibels / 20.0f);
    const auto q = r * r / (1.0f - 2.0f * r);
    b = std::log ((q + 1.0f) / q);
    fullGain = gainOf (dBGainAtFull);

    if (std::abs (ratioDecibels - lineDecibels) <= lineTolerance)
    {
        shape = Shape::line;
        a = b = 0.0f;
        return;
    }
    // q + 1 = 0 at equal gains: b is −∞ and the curve a step to gFull.
    if (! std::isfinite (b))
    {
        shape = Shape::flat;
        a = b = 0.0f;
        return;
    }

    shape = Shape::exponential;
    if (fullGain == 0.0f)
    {
        a = 0.0f;
        return;
    }
    const auto p = dBGainAtFull == 0.0f ? q : q * fullGain;
    const auto e = fastExp32 (b);
    a = fullGain / (p * e - p) * p;
    if (a * e - a > fullGain)
        a *= 0.99999988f;
}
} // namespace tolvin::dsp
