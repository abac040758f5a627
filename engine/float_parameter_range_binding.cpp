/*
 * Maps a host's 0..1 value onto a continuous range through a RangeCurve built once, at
 * construction. Property changes then re-read the default, the value or the unit, and the
 * conversions combine these stored copies with the curve without reading the target. Numbers from
 * the target are stored as they are read, with no snapping. The default is seeded before the
 * handlers first run, because they use the stored default as their fallback.
 */
#include "engine/float_parameter_range_binding.h"

#include "engine/host_binding_values.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    // Accepts a number in -1..1 or a string that starts with "lin" or "exp", so "linear" and
    // "exponential" both pass. Booleans and numeric strings such as "0.5" do not.
    bool isValidCurveValue (const juce::var& curveValue)
    {
        if (curveValue.isInt() || curveValue.isInt64() || curveValue.isDouble())
        {
            const auto amount = static_cast<double> (curveValue);
            return amount >= -1.0 && amount <= 1.0;
        }

        const auto text = curveValue.toString();
        return curveValue.isString() && (text.startsWith ("lin") || text.startsWith ("exp"));
    }

    double readNumberProperty (const DataTree& tree, const juce::Identifier& property, double fallback)
    {
        return static_cast<double> (tree.getProperty (property, fallback));
    }
} // namespace

FloatParameterRangeBinding::FloatParameterRangeBinding (const DataTree& targetTree,
                                                        UniqueFunction<void()> changeCallback)
    : target (targetTree)
{
    // An unbound binding keeps the member defaults and drops the callback, since there is nothing
    // to follow.
    if (! target.isValid())
        return;

    // This only logs; the curve is created from the same properties whatever it finds.
    checkRange();
    curve = RangeCurve::create (readNumberProperty (target, ids::min, 0.0), readNumberProperty (target, ids::max, 1.0),
                                target.getProperty (ids::curve), [this] { return getObjectPath (target); });

    // With neither property the range's minimum is the default. A default taken from "value" is
    // fixed here: if "value" starts at 0.3 and later becomes 0.8, the default stays 0.3.
    if (target.hasProperty (ids::defaultValue))
        defaultValue = readNumberProperty (target, ids::defaultValue, 0.0);
    else if (target.hasProperty (ids::value))
        defaultValue = readNumberProperty (target, ids::value, 0.0);
    else
        defaultValue = curve.minimum;

    handleDefaultValue();
    handleValue();
    handleUnit();

    // Stored after the handlers have run, so construction does not call it; listening starts last,
    // once the state is complete.
    callback = std::move (changeCallback);
    target.addListener (this);
}

void FloatParameterRangeBinding::checkRange() const
{
    const auto minimum = readNumberProperty (target, ids::min, 0.0);
    const auto maximum = readNumberProperty (target, ids::max, 1.0);
    // An absent "curve" counts as "linear" here, so leaving it out gives no warning.
    const auto curveValue = target.getProperty (ids::curve, "linear");

    if (minimum > maximum)
        luaWarning ("The min value of the {} parameter is greater than its max value, swapping them.",
                    getObjectPath (target));
    else if (minimum == maximum)
        luaWarning ("The min and max values of the {} parameter are the same.", getObjectPath (target));

    if (! isValidCurveValue (curveValue))
        luaWarning ("Wrong type for curve. Expected 'linear', 'exp', or a number, got: {}", curveValue.toString());
}

float FloatParameterRangeBinding::getValue() const noexcept
{
    return static_cast<float> (curve.toNormalised (value));
}

float FloatParameterRangeBinding::getDefaultValue() const noexcept
{
    return static_cast<float> (curve.toNormalised (defaultValue));
}

juce::String FloatParameterRangeBinding::getText (float normalised) const
{
    return formatHostValueText (curve.toValue (normalised), unit);
}

float FloatParameterRangeBinding::getValueForText (const juce::String& text) const
{
    return static_cast<float> (curve.toNormalised (readHostValueText (text)));
}

juce::var FloatParameterRangeBinding::getTargetValue (float normalised) const
{
    return curve.toValue (normalised);
}

void FloatParameterRangeBinding::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    handleNumberTargetChange (
        target, tree, property, [this] { handleDefaultValue(); }, [this] { handleValue(); }, [this] { handleUnit(); });
}

void FloatParameterRangeBinding::handleDefaultValue()
{
    // The fallback is the stored default, so removing "defaultValue" keeps the last one instead of
    // returning to the minimum.
    defaultValue = readNumberProperty (target, ids::defaultValue, defaultValue);

    // A target without "value" takes its value from the default, so a new default is a new value
    // too and runs the callback.
    if (! target.hasProperty (ids::value))
        handleValue();
}

void FloatParameterRangeBinding::handleValue()
{
    // Removing "value" brings the value back to the default. The store precedes the callback,
    // which can then read the new value.
    value = readNumberProperty (target, ids::value, defaultValue);

    if (callback)
        callback();
}

void FloatParameterRangeBinding::handleUnit()
{
    unit = target.getProperty (ids::unit).toString();
}
} // namespace tolvin
