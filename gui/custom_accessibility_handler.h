#pragma once

#include "foundation/data_tree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The role text of a component's "AccessibilityHandler" node: its "role"
    property, or "ignored" when it has none or there is no such node. */
juce::String getAccessibilityRoleText (const DataTree& handlerNode);

/** The accessibility handler of data-driven components: what screen readers
    can do with a component, by the role its script gave it. */
class CustomAccessibilityHandler
{
public:
    /** Press (roles "button" and "radioButton") or toggle ("toggleButton"),
        each a simulated click on the component, and focus for every role,
        which asks the component to grab the keyboard focus. The actions refer
        to the component, which must outlive them. */
    static juce::AccessibilityActions populateActions (juce::Component& component, const DataTree& handlerNode);
};
} // namespace tolvin
