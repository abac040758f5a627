/*
 * Maps the numbers of a range to 0..1 and back, with the costly terms worked out once when the
 * curve is made. The create functions order the bounds, choose the kind by the type of the curve
 * value and store either skew coefficients or logarithms. toNormalised and toValue then only read
 * those fields and switch on the kind.
 */
#include "engine/range_curve.h"

#include "engine/parameter_tree.h"
#include "foundation/logging.h"

#include <cmath>
#include <utility>

namespace tolvin
{
namespace
{
    // How far a curve amount of ±1 bends the range: the steepest skew stays invertible.
    constexpr double maximumBend = 1.95;
    // What an exponential bound of exactly 0 becomes, so that the logarithm exists.
    constexpr double exponentialZeroBound = 0.001;

    bool isExponentialCurve (const juce::var& curveValue)
    {
        return curveValue.isString() && curveValue.toString().startsWith ("exp");
    }
} // namespace

RangeCurve::Skew RangeCurve::skewFor (double amount) noexcept
{
    const auto magnitude = std::abs (amount);
    // An amount of 1 gives k = -0.975, so c0 = 40 and c1 = -39, and p = 0.5 maps to 0.5 / 20.5,
    // about 0.024. Both branches have c0 + c1 = 1, which keeps 0 and 1 in place.
    const auto k = -maximumBend * magnitude / (magnitude + 1.0);

    if (amount < 0.0)
        return { k + 1.0, -k };

    return { 1.0 / (k + 1.0), k / (k + 1.0) };
}

RangeCurve RangeCurve::create (double minimum, double maximum, const juce::var& curveValue,
                               const juce::String& objectPath)
{
    return create (minimum, maximum, curveValue, [&objectPath] { return objectPath; });
}

RangeCurve RangeCurve::create (double minimum, double maximum, const juce::var& curveValue,
                               const std::function<juce::String()>& objectPath)
{
    if (minimum > maximum)
        std::swap (minimum, maximum);
    else if (minimum == maximum)
        maximum = minimum + 1.0;

    RangeCurve curve;

    if (isExponentialCurve (curveValue))
    {
        if (minimum == 0.0)
            minimum = exponentialZeroBound;
        if (maximum == 0.0)
            maximum = -exponentialZeroBound;

        if (minimum * maximum > 0.0)
            curve.kind = Kind::exponential;
        else
            luaWarning ("The {} parameter cannot use an exponential curve from {} to {}: its bounds must have the "
                        "same sign. Using a linear curve.",
                        objectPath(), minimum, maximum);
    }
    else if (curveValue.isDouble())
    {
        const auto amount = clampToBounds (static_cast<double> (curveValue), -1.0, 1.0);
        curve.kind = Kind::skewed;
        curve.toValueSkew = skewFor (amount);
        curve.toNormalisedSkew = skewFor (-amount);
    }

    curve.minimum = minimum;
    curve.maximum = maximum;
    if (curve.kind == Kind::exponential)
    {
        curve.logMagnitudeOfMinimum = std::log (std::abs (minimum));
        curve.logRatio = std::log (std::abs (maximum)) - curve.logMagnitudeOfMinimum;
    }
    return curve;
}

double RangeCurve::toNormalised (double value) const noexcept
{
    const auto clamped = clampToBounds (value, minimum, maximum);

    switch (kind)
    {
        // The magnitudes make negative ranges work too: in -100..-1 the value -10 gives (2.3 -
        // 4.6) / -4.6 = 0.5.
        case Kind::exponential: return (std::log (std::abs (clamped)) - logMagnitudeOfMinimum) / logRatio;
        case Kind::skewed:
        {
            const auto t = (clamped - minimum) / (maximum - minimum);
            // The ends are returned as exact values, free of the rounding in the quotient below.
            if (t >= 1.0)
                return 1.0;
            if (t <= 0.0)
                return 0.0;
            return t / (toNormalisedSkew.c1 * t + toNormalisedSkew.c0);
        }
        case Kind::linear: break;
    }

    return (clamped - minimum) / (maximum - minimum);
}

double RangeCurve::toValue (double normalised) const noexcept
{
    switch (kind)
    {
        // In 20..20000 a normalised 0.5 gives 20 × √1000, about 632. Only the skewed kind limits
        // its input to 0..1; this one and the linear one continue past the bounds.
        case Kind::exponential: return minimum * std::exp (normalised * logRatio);
        case Kind::skewed:
        {
            auto u = 0.0;
            if (normalised >= 1.0)
                u = 1.0;
            else if (normalised > 0.0)
                u = normalised / (toValueSkew.c1 * normalised + toValueSkew.c0);
            return minimum + (maximum - minimum) * u;
        }
        case Kind::linear: break;
    }

    return minimum + (maximum - minimum) * normalised;
}
} // namespace tolvin
