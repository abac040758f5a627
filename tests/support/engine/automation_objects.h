#pragma once

#include "foundation/data_tree.h"
#include "foundation/identifiers.h"

#include <initializer_list>

namespace tolvin::test
{
using TreeProperties = std::initializer_list<juce::NamedValueSet::NamedValue>;

/** An "AutomationParameter" declaration with these properties. */
inline DataTree automationParameter (TreeProperties properties)
{
    return DataTree (ids::AutomationParameter, properties);
}

/** An "AutomationGroup" declaration with these properties and children. */
inline DataTree automationGroup (TreeProperties properties, std::initializer_list<DataTree> children = {})
{
    return DataTree (ids::AutomationGroup, properties, children);
}

/** A "NumberParameter" object named objectName, with further properties. */
inline DataTree numberParameterObject (const char* objectName, TreeProperties properties = {})
{
    DataTree tree (ids::NumberParameter, properties);
    tree.setProperty (ids::objectName, objectName, nullptr);
    return tree;
}
} // namespace tolvin::test
