#pragma once

#include "engine/parameter_messages.h"
#include "foundation/data_tree.h"
#include "foundation/identifiers.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace tolvin
{
/** The node tree's first child whose "__objectName" is the name; when there
    is none, a new child of the given type holding only that name, appended
    without undo. A null tree for a null node tree. */
DataTree getOrCreateParameterTree (const DataTree& nodeTree, const juce::Identifier& name,
                                   const juce::Identifier& type);

/** Logs "{}: should be type {}." when the parameter's child is of another type
    (the child is used anyway). */
void checkParameterType (const DataTree& parameterTree, const juce::Identifier& expectedType);

/** Warns that "exposed" was changed after construction, which the parameter ignores. */
void warnExposedCannotChange (const DataTree& parameterTree);

/** What every parameter does when a property of its tree changes: "defaultValue"
    and "value" go to the handlers, "exposed" to onExposed, others are ignored. */
template <typename OnDefaultValue, typename OnValue, typename OnExposed>
void dispatchParameterPropertyChange (const juce::Identifier& property, OnDefaultValue&& onDefaultValue,
                                      OnValue&& onValue, OnExposed&& onExposed)
{
    if (property == ids::defaultValue)
        onDefaultValue();
    else if (property == ids::value)
        onValue();
    else if (property == ids::exposed)
        onExposed();
}

/** The same for a binding on the message thread, which warns about "exposed" at once. */
template <typename OnDefaultValue, typename OnValue>
void handleParameterPropertyChange (const DataTree& parameterTree, const juce::Identifier& property,
                                    OnDefaultValue&& onDefaultValue, OnValue&& onValue)
{
    dispatchParameterPropertyChange (property, onDefaultValue, onValue,
                                     [&] { warnExposedCannotChange (parameterTree); });
}

/** The same for a node parameter, whose warning goes through its messages. */
template <typename OnDefaultValue, typename OnValue>
void handleParameterPropertyChange (const ParameterMessages& messages, const juce::Identifier& property,
                                    OnDefaultValue&& onDefaultValue, OnValue&& onValue)
{
    dispatchParameterPropertyChange (property, onDefaultValue, onValue, [&] { messages.exposedCannotChange(); });
}

/** What readArrayProperty found: the usable elements in order, and one
    message per unusable one, for the caller to log. */
template <typename Element>
struct ArrayPropertyContents
{
    std::vector<Element> values;
    std::vector<std::string> errors;
};

/** Reads the parameter's "exposed" array. Element is double or int (kind word
    "number": integer and double elements count) or juce::Identifier (kind word
    "string": text elements count). Absent or void gives nothing and no error. */
template <typename Element>
ArrayPropertyContents<Element> readArrayProperty (const DataTree& parameterTree, const char* kindWord);

/** A property value as a parameter number: double as juce::var converts it;
    int truncated toward zero, NaN as 0 and out-of-range values saturated. */
template <typename T>
T readNumber (const juce::var& value)
{
    const auto number = static_cast<double> (value);

    if constexpr (std::is_same_v<T, double>)
    {
        return number;
    }
    else
    {
        if (std::isnan (number))
            return 0;

        constexpr auto lowest = static_cast<double> (std::numeric_limits<T>::lowest());
        constexpr auto highest = static_cast<double> (std::numeric_limits<T>::max());
        return static_cast<T> (number < lowest ? lowest : (number > highest ? highest : number));
    }
}

/** The value limited to [lower, upper]; NaN gives the lower bound, so the
    result is always inside the bounds. */
template <typename T>
constexpr T clampToBounds (T value, T lower, T upper) noexcept
{
    if (! (value >= lower))
        return lower;

    return upper < value ? upper : value;
}
} // namespace tolvin
