/*
 * Finds or creates the child object that holds a parameter's properties, and reads its "exposed"
 * array into typed values. Unusable elements become messages in the result instead of being logged
 * here, which leaves the time of reporting to the caller. The array template is defined here, so
 * only the element types instantiated at the end can be used elsewhere.
 */
#include "engine/parameter_tree.h"

#include "foundation/array_map.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    juce::String elementText (const juce::var& element)
    {
        return element.isString() ? element.toString() : valueToText (element);
    }

    template <typename Element>
    std::optional<Element> readElement (const juce::var& element)
    {
        // Checks the stored type first, because juce::var would also convert booleans and text to
        // a number; those give nullopt here.
        if constexpr (std::is_same_v<Element, juce::Identifier>)
            return getOptionalIdentifier (element);
        else if (element.isInt() || element.isInt64() || element.isDouble())
            return readNumber<Element> (element);
        else
            return std::nullopt;
    }
} // namespace

DataTree getOrCreateParameterTree (const DataTree& nodeTree, const juce::Identifier& name, const juce::Identifier& type)
{
    if (! nodeTree.isValid())
        return {};

    // A child found by name is returned whatever its type; checkParameterType is the separate test
    // for that.
    if (auto child = nodeTree.getChildWithProperty (ids::objectName, name.toString()); child.isValid())
        return child;

    DataTree child (type, { { ids::objectName, name.toString() } });
    // The node tree is const, so the child is added through a second handle to the same node.
    DataTree (nodeTree).addChild (child, -1, nullptr);
    return child;
}

void checkParameterType (const DataTree& parameterTree, const juce::Identifier& expectedType)
{
    if (parameterTree.getType() != expectedType)
        luaError ("{}: should be type {}.", getObjectPath (parameterTree), expectedType.toString());
}

void warnExposedCannotChange (const DataTree& parameterTree)
{
    luaWarning ("{}.{} cannot be modified, ignoring.", getObjectPath (parameterTree), ids::exposed.toString());
}

template <typename Element>
ArrayPropertyContents<Element> readArrayProperty (const DataTree& parameterTree, const char* kindWord)
{
    ArrayPropertyContents<Element> contents;
    const auto& property = parameterTree.getProperty (ids::exposed);

    // An absent property is a normal case and returns before the path is built.
    if (property.isVoid())
        return contents;

    const auto path = getObjectPath (parameterTree);
    const auto* array = var::ArrayMap::fromVar (property);

    if (array == nullptr)
    {
        contents.errors.push_back (
            fmt::format ("{}.{}: should be an array of {}s, ignoring.", path, ids::exposed.toString(), kindWord));
        return contents;
    }

    for (const auto& element : array->array)
    {
        // One bad element does not stop the reading: 1, "a", 2.7 read as int gives the values 1
        // and 2 and one error for "a".
        if (auto value = readElement<Element> (element))
            contents.values.push_back (*value);
        else
            contents.errors.push_back (fmt::format ("{}.{}: should contain only {}s, ignoring '{}'.", path,
                                                    ids::exposed.toString(), kindWord, elementText (element)));
    }

    return contents;
}

// Another element type needs its own line here, or its callers fail to link.
template ArrayPropertyContents<int> readArrayProperty<int> (const DataTree&, const char*);
template ArrayPropertyContents<double> readArrayProperty<double> (const DataTree&, const char*);
template ArrayPropertyContents<juce::Identifier> readArrayProperty<juce::Identifier> (const DataTree&, const char*);
} // namespace tolvin
