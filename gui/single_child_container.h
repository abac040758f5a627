#pragma once

#include "foundation/data_tree.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
// Containers that show exactly one content child (the scroll frame and the
// pop-up) share these checks. A child of type "AccessibilityHandler" describes
// the container to screen readers and is never content. Message thread only.

/** The number of the node's children that are content. */
int countContentChildren (const DataTree& node);

/** The node's first content child, or a null tree when it has none. */
DataTree firstContentChild (const DataTree& node);

/** Warns on "lua" once, naming every content child after the first by its type
    and "__objectName", when the node has two or more. containerType names the
    container in the message, such as "ScrollFrame". */
void warnExtraChildren (const DataTree& node, const juce::String& containerType);

/** Warns on "lua" that a grid does not place the container's child, when the
    child has "gridColumn" or "gridRow". */
void warnGridPropertiesOnChild (const DataTree& childNode, const juce::String& containerType);
} // namespace tolvin
