/*
 * Walks a container node's children in order to count the content, find the first piece of it and
 * warn about the rest. All of them use isContent, so the child that firstContentChild returns is
 * the one that warnExtraChildren leaves out of its list.
 */
#include "gui/single_child_container.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"
#include "gui/grid_item_properties.h"

namespace tolvin
{
namespace
{
    bool isContent (const DataTree& child)
    {
        return child.getType() != ids::AccessibilityHandler;
    }
} // namespace

int countContentChildren (const DataTree& node)
{
    int count = 0;
    for (int i = 0; i < node.getNumChildren(); ++i)
        count += isContent (node.getChild (i)) ? 1 : 0;
    return count;
}

DataTree firstContentChild (const DataTree& node)
{
    for (int i = 0; i < node.getNumChildren(); ++i)
        if (auto child = node.getChild (i); isContent (child))
            return child;
    return {};
}

void warnExtraChildren (const DataTree& node, const juce::String& containerType)
{
    juce::StringArray ignored;
    bool firstSeen = false;

    for (int i = 0; i < node.getNumChildren(); ++i)
    {
        const auto child = node.getChild (i);
        if (! isContent (child))
            continue;

        // The flag is still false at the first content child, which is therefore not listed. For
        // an AccessibilityHandler, a Slider and a Button named "ok", only "Button ok" is added.
        if (firstSeen)
            ignored.add (child.getType().toString() + " " + child.getProperty (ids::objectName).toString());
        firstSeen = true;
    }

    if (! ignored.isEmpty())
        luaWarning ("'{}' should have only one child. \nIgnoring: {}.", containerType, ignored.joinIntoString (", "));
}

void warnGridPropertiesOnChild (const DataTree& childNode, const juce::String& containerType)
{
    if (isPlacedByGrid (childNode))
        luaWarning ("Grid properties will be ignored on child of '{}': {}", containerType, getObjectPath (childNode));
}
} // namespace tolvin
