/*
 * Keeps a number inside bounds that the tree may set and the node class limits. The bounds as read
 * are kept apart from the clamping bounds, which are what values are really held to. Construction
 * settles the bounds, then the default, then the value, and listens last; afterwards a property
 * change reruns just its own step. A change of bounds also clamps the current value again, but not
 * the default. Corrections go back into the tree, and the callback runs when the value has
 * changed.
 */
#include "engine/fixed_range_parameter.h"

#include "engine/parameter_tree.h"
#include "foundation/identifiers.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    // Whether the messages write the parameter's numbers as whole numbers.
    template <typename T>
    constexpr bool isInteger = std::is_same_v<T, int>;

    // Double bounds from a script are compared in single precision, the
    // precision in which processing uses them.
    template <typename T>
    T inProcessingPrecision (T number) noexcept
    {
        // A script's minimum of 0.9999999999 rounds to 1.0 here and so passes a safe minimum of
        // 1.0.
        if constexpr (std::is_same_v<T, double>)
            return static_cast<double> (static_cast<float> (number));
        else
            return number;
    }
} // namespace

template <typename T, int withCallback>
FixedRangeParameter<T, withCallback>::FixedRangeParameter (const DataTree& parameterTree, T safeMin, T safeMax,
                                                           T defaultNumber)
    : messages (parameterTree), safeMinimum (safeMin), safeMaximum (safeMax), minimum (safeMin), maximum (safeMax),
      clampingMinimum (safeMin), clampingMaximum (safeMax), classDefault (defaultNumber), defaultValue (defaultNumber),
      value (defaultNumber)
{
    if (! parameterTree.isValid())
        return;

    tree = parameterTree;
    // Both bounds are loaded before either is checked, because handleMinimum compares with
    // maximum, which would otherwise still be the safe one.
    minimum = read (ParameterProperty::min, safeMinimum);
    maximum = read (ParameterProperty::max, safeMaximum);

    // Crossed bounds come out swapped: min 8 and max 3 clamp to 3 up to 8, with handleMinimum
    // writing 3 to "min" and handleMaximum writing 8 to "max".
    handleMinimum();
    handleMaximum();
    handleDefaultValue();
    handleValue();

    // Fills in only what the tree lacks; properties that were present have already been corrected
    // by the handlers.
    const std::pair<ParameterProperty, T> written[] = { { ParameterProperty::min, safeMinimum },
                                                        { ParameterProperty::max, safeMaximum },
                                                        { ParameterProperty::defaultValue, defaultValue },
                                                        { ParameterProperty::value, value } };
    for (const auto& [property, number] : written)
        if (! tree.hasProperty (getIdentifier (property)))
            write (property, number);

    tree.addListener (this);
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::propertyChanged (DataTree&, const juce::Identifier& property)
{
    if (property == ids::min)
    {
        handleMinimum();
        clampValueIntoRange();
    }
    else if (property == ids::max)
    {
        handleMaximum();
        clampValueIntoRange();
    }
    else
    {
        handleParameterPropertyChange (
            messages, property, [this] { handleDefaultValue(); }, [this] { handleValue(); });
    }
}

template <typename T, int withCallback>
T FixedRangeParameter<T, withCallback>::read (ParameterProperty property, T fallback) const
{
    const auto& identifier = getIdentifier (property);
    return tree.hasProperty (identifier) ? readNumber<T> (tree.getProperty (identifier)) : fallback;
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::write (ParameterProperty property, T newValue)
{
    tree.setProperty (getIdentifier (property), newValue, nullptr, this);
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleMinimum()
{
    // Read afresh each time, so removing "min" brings back the safe minimum.
    minimum = read (ParameterProperty::min, safeMinimum);

    if (minimum > maximum)
    {
        messages.greaterThan (ParameterProperty::min, ParameterProperty::max);
        clampingMaximum = minimum;
        clampingMinimum = maximum;
        if (minimum != maximum)
            write (ParameterProperty::min, maximum);
    }
    else if (inProcessingPrecision (minimum) < safeMinimum)
    {
        // A "min" of -5 over a safe minimum of 0 clamps at 0, and the tree is set to 0.
        messages.lessThanSafeMinimum (safeMinimum, isInteger<T>);
        clampingMinimum = safeMinimum;
        if (minimum != safeMinimum)
            write (ParameterProperty::min, safeMinimum);
    }
    else
    {
        // Takes the number as read, not the single-precision copy used for the check.
        clampingMinimum = minimum;
    }
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleMaximum()
{
    maximum = read (ParameterProperty::max, safeMaximum);

    if (minimum > maximum)
    {
        messages.lessThan (ParameterProperty::max, ParameterProperty::min);
        clampingMinimum = maximum;
        clampingMaximum = minimum;
        if (minimum != maximum)
            write (ParameterProperty::max, minimum);
    }
    else if (inProcessingPrecision (maximum) > safeMaximum)
    {
        messages.greaterThanSafeMaximum (safeMaximum, isInteger<T>);
        clampingMaximum = safeMaximum;
        if (maximum != safeMaximum)
            write (ParameterProperty::max, safeMaximum);
    }
    else
    {
        clampingMaximum = maximum;
    }
}

template <typename T, int withCallback>
bool FixedRangeParameter<T, withCallback>::storeAndClamp (T requested, T& field, ParameterProperty property)
{
    // The messages go by the bounds as read, the clamp below by the validated ones.
    if (requested > maximum)
        messages.greaterThan (property, ParameterProperty::max);
    if (minimum > requested)
        messages.lessThan (property, ParameterProperty::min);

    const auto clamped = clampToBounds (requested, clampingMinimum, clampingMaximum);
    // An accepted number is not written, so the tree is touched only for a correction.
    if (clamped != requested)
        write (property, clamped);

    // Compared with the old field, not the request: with a maximum of 10 and the field at 10, a
    // request for 15 corrects the tree but is no change.
    const bool changed = field != clamped;
    field = clamped;
    return changed;
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleDefaultValue()
{
    const bool changed = storeAndClamp (read (ParameterProperty::defaultValue, classDefault), defaultValue,
                                        ParameterProperty::defaultValue);

    // The value follows the default only while the tree has no value of its own.
    if (changed && ! tree.hasProperty (ids::value))
    {
        value = defaultValue;
        this->notifyCallback();
    }
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleValue()
{
    // A missing value reads as the default, which has already been clamped.
    if (storeAndClamp (read (ParameterProperty::value, defaultValue), value, ParameterProperty::value))
        this->notifyCallback();
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::clampValueIntoRange()
{
    // Works from the current value, so widening does not restore an earlier one: 9 cut to 5 by a
    // new maximum stays 5 when the maximum returns to 10.
    const auto clamped = clampToBounds (value, clampingMinimum, clampingMaximum);
    if (clamped == value)
        return;

    value = clamped;
    // A tree without a value is not given one here, so it goes on following the default.
    if (tree.hasProperty (ids::value))
        write (ParameterProperty::value, clamped);

    // Comes last, so the callback finds the field and the tree already updated.
    this->notifyCallback();
}

// Only these four combinations are instantiated; another needs a line here.
template class FixedRangeParameter<int, 0>;
template class FixedRangeParameter<int, 1>;
template class FixedRangeParameter<double, 0>;
template class FixedRangeParameter<double, 1>;
} // namespace tolvin
