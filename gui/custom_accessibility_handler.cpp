#include "gui/custom_accessibility_handler.h"

#include "foundation/identifiers.h"
#include "gui/simulate_mouse_click.h"

namespace tolvin
{
namespace
{
    constexpr auto ignoredRole = "ignored";
} // namespace

juce::String getAccessibilityRoleText (const DataTree& handlerNode)
{
    return handlerNode.getProperty (ids::role, ignoredRole).toString();
}

juce::AccessibilityActions CustomAccessibilityHandler::populateActions (juce::Component& component,
                                                                        const DataTree& handlerNode)
{
    using Type = juce::AccessibilityActionType;

    const auto role = getAccessibilityRoleText (handlerNode);
    const auto click = [&component] { simulateMouseClick (component); };

    juce::AccessibilityActions actions;

    if (role == "button" || role == "radioButton")
        actions.addAction (Type::press, click);
    else if (role == "toggleButton")
        actions.addAction (Type::toggle, click);

    actions.addAction (Type::focus, [&component] { component.grabKeyboardFocus(); });
    return actions;
}
} // namespace tolvin
