#include "engine/fixed_range_parameter.h"

#include "engine/parameter_tree.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    // Double bounds from a script are compared in single precision, the
    // precision in which processing uses them.
    template <typename T>
    T inProcessingPrecision (T number) noexcept
    {
        if constexpr (std::is_same_v<T, double>)
            return static_cast<double> (static_cast<float> (number));
        else
            return number;
    }
} // namespace

template <typename T, int withCallback>
FixedRangeParameter<T, withCallback>::FixedRangeParameter (const DataTree& parameterTree, T safeMin, T safeMax,
                                                           T defaultNumber)
    : safeMinimum (safeMin), safeMaximum (safeMax), minimum (safeMin), maximum (safeMax), clampingMinimum (safeMin),
      clampingMaximum (safeMax), classDefault (defaultNumber), defaultValue (defaultNumber), value (defaultNumber)
{
    if (! parameterTree.isValid())
        return;

    tree = parameterTree;
    minimum = read (ids::min, safeMinimum);
    maximum = read (ids::max, safeMaximum);

    handleMinimum();
    handleMaximum();
    handleDefaultValue();
    handleValue();

    const std::pair<const juce::Identifier&, T> written[] = {
        { ids::min, safeMinimum }, { ids::max, safeMaximum }, { ids::defaultValue, defaultValue }, { ids::value, value }
    };
    for (const auto& [property, number] : written)
        if (! tree.hasProperty (property))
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
            tree, property, [this] { handleDefaultValue(); }, [this] { handleValue(); });
    }
}

template <typename T, int withCallback>
T FixedRangeParameter<T, withCallback>::read (const juce::Identifier& property, T fallback) const
{
    return tree.hasProperty (property) ? readNumber<T> (tree.getProperty (property)) : fallback;
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::write (const juce::Identifier& property, T newValue)
{
    tree.setProperty (property, newValue, nullptr, this);
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleMinimum()
{
    minimum = read (ids::min, safeMinimum);

    if (minimum > maximum)
    {
        luaError ("{0}.{1} is greater than {0}.{2}", getObjectPath (tree), ids::min.toString(), ids::max.toString());
        clampingMaximum = minimum;
        clampingMinimum = maximum;
        if (minimum != maximum)
            write (ids::min, maximum);
    }
    else if (inProcessingPrecision (minimum) < safeMinimum)
    {
        luaError ("{}.{} is less than safe minimum ({})", getObjectPath (tree), ids::min.toString(), safeMinimum);
        clampingMinimum = safeMinimum;
        if (minimum != safeMinimum)
            write (ids::min, safeMinimum);
    }
    else
    {
        clampingMinimum = minimum;
    }
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleMaximum()
{
    maximum = read (ids::max, safeMaximum);

    if (minimum > maximum)
    {
        luaError ("{0}.{1} is less than {0}.{2}", getObjectPath (tree), ids::max.toString(), ids::min.toString());
        clampingMinimum = maximum;
        clampingMaximum = minimum;
        if (minimum != maximum)
            write (ids::max, minimum);
    }
    else if (inProcessingPrecision (maximum) > safeMaximum)
    {
        luaError ("{}.{} is greater than safe maximum ({})", getObjectPath (tree), ids::max.toString(), safeMaximum);
        clampingMaximum = safeMaximum;
        if (maximum != safeMaximum)
            write (ids::max, safeMaximum);
    }
    else
    {
        clampingMaximum = maximum;
    }
}

template <typename T, int withCallback>
bool FixedRangeParameter<T, withCallback>::storeAndClamp (T requested, T& field, const juce::Identifier& property)
{
    if (requested > maximum)
        luaError ("{0}.{1} is greater than {0}.{2}", getObjectPath (tree), property.toString(), ids::max.toString());
    if (minimum > requested)
        luaError ("{0}.{1} is less than {0}.{2}", getObjectPath (tree), property.toString(), ids::min.toString());

    const auto clamped = clampToBounds (requested, clampingMinimum, clampingMaximum);
    if (clamped != requested)
        write (property, clamped);

    const bool changed = field != clamped;
    field = clamped;
    return changed;
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleDefaultValue()
{
    const bool changed = storeAndClamp (read (ids::defaultValue, classDefault), defaultValue, ids::defaultValue);

    if (changed && ! tree.hasProperty (ids::value))
    {
        value = defaultValue;
        this->notifyCallback();
    }
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::handleValue()
{
    if (storeAndClamp (read (ids::value, defaultValue), value, ids::value))
        this->notifyCallback();
}

template <typename T, int withCallback>
void FixedRangeParameter<T, withCallback>::clampValueIntoRange()
{
    const auto clamped = clampToBounds (value, clampingMinimum, clampingMaximum);
    if (clamped == value)
        return;

    value = clamped;
    if (tree.hasProperty (ids::value))
        write (ids::value, clamped);

    this->notifyCallback();
}

template class FixedRangeParameter<int, 0>;
template class FixedRangeParameter<int, 1>;
template class FixedRangeParameter<double, 0>;
template class FixedRangeParameter<double, 1>;
} // namespace tolvin
