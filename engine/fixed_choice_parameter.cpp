/*
 * Holds a number to a list of choices read once from the parameter tree. Construction filters the
 * list, snaps the class default to it, takes over the tree's default and value, and only then
 * starts listening. Later property changes go through the same two handlers, which correct the
 * tree where needed. The default is only checked against the list, while the value is snapped to
 * it.
 */
#include "engine/fixed_choice_parameter.h"

#include "engine/parameter_tree.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <algorithm>
#include <cstdint>

namespace tolvin
{
namespace
{
    template <typename T>
    constexpr bool isWholeNumber = std::is_same_v<T, int>;

    // Integer differences are taken in 64 bits so that no pair of 32-bit values overflows.
    template <typename T>
    auto distance (T a, T b) noexcept
    {
        if constexpr (std::is_same_v<T, int>)
            return std::abs (static_cast<std::int64_t> (a) - static_cast<std::int64_t> (b));
        else
            return std::abs (a - b);
    }
} // namespace

template <typename T, int withCallback>
FixedChoiceParameter<T, withCallback>::FixedChoiceParameter (const DataTree& parameterTree, T min, T max,
                                                             T defaultNumber)
    : tree (parameterTree), messages (parameterTree), minimum (min), maximum (max), classDefault (defaultNumber),
      defaultValue (defaultNumber), value (defaultNumber)
{
    // The list must be filled first because the class default is snapped to it. An invalid tree
    // leaves the list empty, so the default number passes through unchanged.
    readAllowedValues();
    classDefault = findNearestChoice (allowedValues, defaultNumber);
    value = classDefault;

    if (! tree.isValid())
        return;

    // The default goes first: handleValue falls back on it when the tree has no value.
    handleDefaultValue();
    handleValue();

    if (! tree.hasProperty (ids::defaultValue))
        tree.setProperty (ids::defaultValue, classDefault, nullptr, this);
    if (! tree.hasProperty (ids::value))
        tree.setProperty (ids::value, defaultValue, nullptr, this);

    tree.addListener (this);
}

template <typename T, int withCallback>
T FixedChoiceParameter<T, withCallback>::findNearestChoice (const std::vector<T>& allowed, T requested) noexcept
{
    if (allowed.empty())
        return requested;

    auto best = allowed.front();
    // The strict comparison keeps the earlier of two equally near entries: in 10, 20 a request for
    // 15 gives 10, while 16 gives 20.
    for (const auto candidate : allowed)
        if (distance (candidate, requested) < distance (best, requested))
            best = candidate;

    return best;
}

template <typename T, int withCallback>
bool FixedChoiceParameter<T, withCallback>::isAllowed (T number) const
{
    // Compares exactly, for doubles too: a number merely close to a listed one does not count as
    // allowed.
    return std::find (allowedValues.begin(), allowedValues.end(), number) != allowedValues.end();
}

template <typename T, int withCallback>
void FixedChoiceParameter<T, withCallback>::readAllowedValues()
{
    if (! tree.isValid())
        return;

    const auto& path = messages.getPath();
    const auto exposed = ids::exposed.toString();
    const auto contents = readArrayProperty<T> (tree, "number");

    // Read errors are reported, but the values that were read are still used.
    for (const auto& error : contents.errors)
        logLua (logErr, error);

    for (const auto number : contents.values)
    {
        // A rejected number is skipped and the rest go on. With bounds 1 to 8, the list 4, 9, 4, 2
        // leaves 4, 2: the 9 is too large and the second 4 is a repeat.
        if (number > maximum)
            luaError ("{}.{}: value '{}' is greater than the maximum value of '{}', ignoring.", path, exposed, number,
                      maximum);
        else if (number < minimum)
            luaError ("{}.{}: value '{}' is less than the minimum value of '{}', ignoring.", path, exposed, number,
                      minimum);
        else if (isAllowed (number))
            luaError ("{}.{}: value '{}' cannot be used more than once, ignoring.", path, exposed, number);
        else
            allowedValues.push_back (number);
    }

    if (allowedValues.empty())
        luaError ("{}.{}: must be a non-empty array of numbers.", path, exposed);
}

template <typename T, int withCallback>
void FixedChoiceParameter<T, withCallback>::propertyChanged (DataTree&, const juce::Identifier& property)
{
    handleParameterPropertyChange (
        messages, property, [this] { handleDefaultValue(); }, [this] { handleValue(); });
}

template <typename T, int withCallback>
void FixedChoiceParameter<T, withCallback>::handleDefaultValue()
{
    defaultValue =
        tree.hasProperty (ids::defaultValue) ? readNumber<T> (tree.getProperty (ids::defaultValue)) : classDefault;

    // An unlisted default is reported but kept as it is; it is snapped only when handleValue uses
    // it as the request.
    if (! isAllowed (defaultValue))
        messages.numberNotExposed (ParameterProperty::defaultValue, defaultValue, isWholeNumber<T>);

    // Stores the default with the parameter's own number type.
    tree.setProperty (ids::defaultValue, defaultValue, nullptr, this);
}

template <typename T, int withCallback>
void FixedChoiceParameter<T, withCallback>::handleValue()
{
    const auto requested = tree.hasProperty (ids::value) ? readNumber<T> (tree.getProperty (ids::value)) : defaultValue;

    // With an empty list findNearestChoice would hand back the request itself, so the class
    // default is used instead and the tree's value is left alone.
    if (allowedValues.empty())
    {
        value = classDefault;
    }
    else
    {
        value = findNearestChoice (allowedValues, requested);

        // With 1, 2, 4 listed, a request for 7 becomes 4; the message still names the 7, and the
        // tree then holds 4.
        if (value != requested)
        {
            messages.numberNotExposed (ParameterProperty::value, requested, isWholeNumber<T>);
            tree.setProperty (ids::value, value, nullptr, this);
        }
    }

    // Runs even when the value stayed the same, and after the tree has been corrected.
    this->notifyCallback();
}

// The member definitions are in this source file, so another combination of type and callback
// needs its own line here to link.
template class FixedChoiceParameter<int, 0>;
template class FixedChoiceParameter<int, 1>;
template class FixedChoiceParameter<double, 0>;
template class FixedChoiceParameter<double, 1>;
} // namespace tolvin
