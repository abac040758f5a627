#pragma once

#include "foundation/data_tree.h"
#include "foundation/identifiers.h"

namespace tolvin
{
/** The child of a script object's node that mirrors the object's field of
    that name (its "__objectName"); an empty node for an empty node or when
    there is none. */
inline DataTree childObjectNamed (const DataTree& node, const juce::Identifier& name)
{
    return node.isValid() ? node.getChildWithProperty (ids::objectName, name.toString()) : DataTree();
}
} // namespace tolvin
