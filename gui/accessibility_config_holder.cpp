/*
 * Picks a component's accessibility child node once, at construction, and listens to it from then
 * on. Nothing here searches again, so a handler child added later is not picked up. Property
 * changes arrive in propertyChanged, which passes just those of the role on to the subclass
 * through roleChanged.
 */
#include "gui/accessibility_config_holder.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

namespace tolvin
{
namespace
{
    struct FoundHandler
    {
        DataTree node;
        int count = 0;
    };

    FoundHandler findLastHandlerChild (const DataTree& componentNode)
    {
        FoundHandler found;
        for (int i = 0; i < componentNode.getNumChildren(); ++i)
        {
            if (auto child = componentNode.getChild (i); child.getType() == ids::AccessibilityHandler)
            {
                // Each match replaces the one before: two handler children leave the second here
                // with a count of 2, none leaves the default node and 0.
                found.node = child;
                ++found.count;
            }
        }
        return found;
    }
} // namespace

AccessibilityConfigHolder::AccessibilityConfigHolder (const DataTree& componentNode)
{
    const auto found = findLastHandlerChild (componentNode);
    if (found.count >= 2)
        luaWarning ("Object '{}' has {} accessibility handlers. One of them will be chosen at random.",
                    getObjectPath (componentNode), found.count);

    handlerNode = found.node;
    handlerNode.addListener (this);
}

AccessibilityConfigHolder::~AccessibilityConfigHolder() = default;

void AccessibilityConfigHolder::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    // The getters read every other property afresh, so only the role needs telling.
    if (tree == handlerNode && property == ids::role)
        roleChanged();
}
} // namespace tolvin
