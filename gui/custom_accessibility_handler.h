#pragma once

#include "foundation/data_tree.h"
#include "gui/accessibility_config_holder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** The role text of a component's "AccessibilityHandler" node: its "role"
    property, or "ignored" when it has none or there is no such node. */
juce::String getAccessibilityRoleText (const DataTree& handlerNode);

/** Whether the node's role text is "hidden", which takes the component out of
    the accessibility tree. */
bool isAccessibilityHidden (const DataTree& handlerNode);

/** The JUCE role of the node's role text ("hidden" and "ignored" give ignored);
    an unknown text (they compare exactly) is logged as a warning on "lua" and
    gives unspecified. */
juce::AccessibilityRole getAccessibilityRole (const DataTree& handlerNode);

/** Makes every descendant of the component inaccessible, dropping their
    accessibility handlers, so that the component is announced as one element. */
void hideDescendantsFromAccessibility (juce::Component& component);

/** The accessibility handler of data-driven components: what screen readers
    can do with a component, by the role its script gave it. The title,
    description and help are read from the handler node on every call; the
    JUCE role is the one the node had at construction, while a change of the
    role text updates the component's accessibility and focus flags at once.
    The component owns its handler (through createAccessibilityHandler).
    Message thread only. */
class CustomAccessibilityHandler : public AccessibilityConfigHolder,
                                   public juce::AccessibilityHandler,
                                   public juce::ComponentListener
{
public:
    /** Serves the component described by its node's "AccessibilityHandler"
        child, and adjusts the component's flags to that child's role. */
    CustomAccessibilityHandler (juce::Component& component, const DataTree& componentNode);
    ~CustomAccessibilityHandler() override;

    /** Press (roles "button" and "radioButton") or toggle ("toggleButton"),
        each a simulated click on the component, and focus for every role,
        which asks the component to grab the keyboard focus. The actions refer
        to the component, which must outlive them. */
    static juce::AccessibilityActions populateActions (juce::Component& component, const DataTree& handlerNode);

    /** The node's title, or "unspecified". */
    juce::String getTitle() const override;
    /** The node's description, or empty. */
    juce::String getDescription() const override;
    /** The node's help text, or empty. */
    juce::String getHelp() const override;

private:
    void roleChanged() override;
    void componentChildrenChanged (juce::Component&) override;
    void applyRoleFlags();

    // The role the flags follow: the JUCE role at first, then that of the latest role text.
    juce::AccessibilityRole flagsRole;
};
} // namespace tolvin
