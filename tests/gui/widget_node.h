#pragma once

#include "foundation/data_tree.h"
#include "foundation/identifiers.h"

#include <initializer_list>

namespace tolvin::test
{
/** Properties of a node, in the order they are set. */
using NodeProperties = std::initializer_list<juce::NamedValueSet::NamedValue>;

/** A node of the type whose "__objectName" is the name, with these properties. */
inline DataTree widgetNode (const juce::Identifier& type, const juce::String& name, NodeProperties properties = {})
{
    DataTree result (type, { { ids::objectName, name } });
    for (const auto& property : properties)
        result.setProperty (property.name, property.value, nullptr);
    return result;
}
} // namespace tolvin::test
