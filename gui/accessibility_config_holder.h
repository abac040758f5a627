#pragma once

#include "foundation/data_tree.h"

namespace tolvin
{
/** Holds a component's "AccessibilityHandler" child node, the script's
    description of how screen readers present the component, and tells its
    subclass when the node's role changes. Message thread only. */
class AccessibilityConfigHolder : public DataTree::Listener
{
public:
    /** Takes the last "AccessibilityHandler" child of the component's node (a
        null tree when there is none) and listens to it; several such children
        are logged as a warning on "lua". */
    explicit AccessibilityConfigHolder (const DataTree& componentNode);
    ~AccessibilityConfigHolder() override;

    /** Runs roleChanged when the handler node's role changes. */
    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;

protected:
    /** The handler node, or a null tree. */
    const DataTree& getHandlerNode() const noexcept { return handlerNode; }

    /** The handler node's role was set or removed. */
    virtual void roleChanged() = 0;

private:
    DataTree handlerNode;

    JUCE_DECLARE_NON_COPYABLE (AccessibilityConfigHolder)
};
} // namespace tolvin
