#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace tolvin
{
/** The mapping between a host's normalised value (0 to 1) and a number of a
    range: linear, exponential (minimum × (maximum / minimum)^p) or skewed by a
    curve amount between -1 and 1. A default curve is linear over 0..1. */
struct RangeCurve
{
    enum class Kind : std::int32_t
    {
        linear = 0,
        exponential = 1,
        skewed = 2
    };

    /** The two coefficients (c0, c1) of a skew: u = p / (c1 × p + c0). */
    struct Skew
    {
        double c0 = 1.0;
        double c1 = 0.0;
    };

    /** Builds the curve of a "NumberParameter" from its "min", "max" and
        "curve" values: swapped bounds are swapped back, equal ones widened by
        1; a text starting with "exp" gives an exponential curve, a double a
        skewed one, anything else a linear one. An exponential range whose
        bounds do not share a sign is warned about (naming objectPath) and made
        linear, as no logarithm maps it. */
    static RangeCurve create (double minimum, double maximum, const juce::var& curveValue,
                              const juce::String& objectPath);
    /** The same, asking objectPath for the path only when it warns. */
    static RangeCurve create (double minimum, double maximum, const juce::var& curveValue,
                              const std::function<juce::String()>& objectPath);

    /** The skew coefficients for a curve amount; skewFor (-x) inverts skewFor (x). */
    static Skew skewFor (double amount) noexcept;

    /** The normalised value (0 to 1) of a number, which is clamped into the range first. */
    double toNormalised (double value) const noexcept;
    /** The number of a normalised value. */
    double toValue (double normalised) const noexcept;

    Skew toValueSkew;
    Skew toNormalisedSkew;
    double minimum = 0.0;
    double maximum = 1.0;
    /** Of an exponential curve, worked out once so that each mapping is one
        exp or one log: log |minimum| and log |maximum| - log |minimum| (the
        bounds share a sign), which maps the maximum to exactly 1. */
    double logMagnitudeOfMinimum = 0.0;
    double logRatio = 0.0;
    Kind kind = Kind::linear;
};
} // namespace tolvin
