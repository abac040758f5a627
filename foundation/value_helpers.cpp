/*
 * Renders dynamic values as message text, compares them, and names tree nodes by their place in
 * the tree. Table values take their own route in both valueToText and valuesEqual; what is not a
 * pair of tables ends in sameValue. Paths are built by recursion over the parents, with
 * getObjectName supplying each step.
 */
#include "foundation/value_helpers.h"

#include "foundation/array_map.h"
#include "foundation/identifiers.h"

#include <cmath>

namespace tolvin
{
juce::String valueToText (const juce::var& value)
{
    if (const auto* map = var::ArrayMap::fromVar (value))
        return map->toString();

    // A juce::var turns a bool into "1" or "0", so bools are spelled out here before the general
    // case.
    if (value.isBool())
        return static_cast<bool> (value) ? "true" : "false";

    if (value.isString())
        return "\"" + value.toString() + "\"";

    return value.toString();
}

bool valuesEqual (const juce::var& a, const juce::var& b)
{
    const auto* mapA = var::ArrayMap::fromVar (a);
    const auto* mapB = var::ArrayMap::fromVar (b);

    // When just one side is a table, the pair falls through to the strict comparison below.
    if (mapA != nullptr && mapB != nullptr)
        return var::ArrayMap::equals (*mapA, *mapB);

    return sameValue (a, b, true);
}

bool sameValue (const juce::var& a, const juce::var& b, bool strict)
{
    // NaN is unequal to itself in floating-point arithmetic, so these cases are settled before
    // var's own comparison. One infinity against a finite number still goes on to it.
    if (a.isDouble() && b.isDouble())
    {
        const auto x = static_cast<double> (a), y = static_cast<double> (b);
        if (std::isnan (x) && std::isnan (y))
            return true;
        if (std::isinf (x) && std::isinf (y))
            return std::signbit (x) == std::signbit (y);
    }

    return strict ? a.equalsWithSameType (b) : a == b;
}

juce::String getObjectName (const DataTree& tree)
{
    if (tree.hasProperty (ids::objectName))
        return tree.getProperty (ids::objectName).toString();

    return tree.getType().toString();
}

juce::String getObjectPath (const DataTree& tree)
{
    if (! tree.isValid())
        return "unnamed";

    const auto parent = tree.getParent();
    if (! parent.isValid())
        return getObjectName (tree);

    // The recursion ends at the node without a parent: a root "a" holding "b" holding "c" gives
    // "a.b", then "a.b.c".
    return getObjectPath (parent) + "." + getObjectName (tree);
}

juce::String makePropertyPath (const char* objectName, const juce::String& propertyName)
{
    return juce::String (objectName) + "." + propertyName;
}

PropertyPathGetter makePropertyPathGetter (const DataTree& tree, const juce::Identifier& property)
{
    return { tree, property };
}

std::optional<juce::Identifier> getOptionalIdentifier (const juce::var& value)
{
    if (! value.isString())
        return std::nullopt;

    const auto text = value.toString();
    // An Identifier must not be built from empty text, so an empty string gives the null
    // Identifier. The optional still holds a value then, unlike for a non-string.
    return text.isEmpty() ? juce::Identifier() : juce::Identifier (text);
}
} // namespace tolvin
