/*
 * Gives a component an accessibility role, texts and actions that come from properties of a node.
 * The constructor reads the role, builds the matching actions and starts listening to the
 * component. The role also decides flags on the component and its descendants, which are applied
 * again whenever the role or the list of children changes. Titles, descriptions and help are read
 * from the node at each query, so they need no update step.
 */
#include "gui/custom_accessibility_handler.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "gui/simulate_mouse_click.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvin
{
namespace
{
    using Role = juce::AccessibilityRole;

    // Both names map to Role::ignored, so only the text tells them apart.
    constexpr auto ignoredRole = "ignored";
    constexpr auto hiddenRole = "hidden";
    constexpr auto unspecifiedTitle = "unspecified";

    struct RoleName
    {
        std::string_view text;
        Role role;
    };

    // Names are matched exactly, including case.
    constexpr std::array roleNames {
        RoleName { hiddenRole, Role::ignored },
        RoleName { ignoredRole, Role::ignored },
        RoleName { "unspecified", Role::unspecified },
        RoleName { "group", Role::group },
        RoleName { "dialogWindow", Role::dialogWindow },
        RoleName { "list", Role::list },
        RoleName { "image", Role::image },
        RoleName { "button", Role::button },
        RoleName { "toggleButton", Role::toggleButton },
        RoleName { "radioButton", Role::radioButton },
    };

    /** Roles whose component is announced as one element, its parts unseen. */
    bool isSingleElement (Role role)
    {
        return role == Role::button || role == Role::toggleButton || role == Role::radioButton || role == Role::image;
    }
} // namespace

juce::String getAccessibilityRoleText (const DataTree& handlerNode)
{
    // A node without a role property counts as "ignored", so components are not announced unless a
    // role is set.
    return handlerNode.getProperty (ids::role, ignoredRole).toString();
}

bool isAccessibilityHidden (const DataTree& handlerNode)
{
    return getAccessibilityRoleText (handlerNode) == hiddenRole;
}

juce::AccessibilityRole getAccessibilityRole (const DataTree& handlerNode)
{
    const auto text = getAccessibilityRoleText (handlerNode);
    // The view points into text, which must therefore live until the search is done.
    const std::string_view name (text.toRawUTF8(), text.getNumBytesAsUTF8());

    const auto found = std::find_if (roleNames.begin(), roleNames.end(),
                                     [name] (const RoleName& entry) { return entry.text == name; });
    if (found != roleNames.end())
        return found->role;

    luaWarning ("Unrecognised accessibility role: {}", text);
    return Role::unspecified;
}

void hideDescendantsFromAccessibility (juce::Component& component)
{
    // Reaches only the descendants present now; componentChildrenChanged repeats the pass when
    // children are added.
    for (auto* child : component.getChildren())
    {
        child->setAccessible (false);
        hideDescendantsFromAccessibility (*child);
    }
}

// getHandlerNode() and populateActions run here before the juce::AccessibilityHandler base exists,
// so neither may depend on that base or on members of this class.
CustomAccessibilityHandler::CustomAccessibilityHandler (juce::Component& component, const DataTree& componentNode)
    : AccessibilityConfigHolder (componentNode), juce::AccessibilityHandler (
                                                     component, getAccessibilityRole (getHandlerNode()),
                                                     populateActions (component, getHandlerNode())),
      flagsRole (getRole())
{
    component.addComponentListener (this);
    applyRoleFlags();
}

CustomAccessibilityHandler::~CustomAccessibilityHandler()
{
    getComponent().removeComponentListener (this);
}

juce::AccessibilityActions CustomAccessibilityHandler::populateActions (juce::Component& component,
                                                                        const DataTree& handlerNode)
{
    using Type = juce::AccessibilityActionType;

    // Works on the text rather than the enum, so an unrecognised role simply gets the focus action
    // alone, without a second warning.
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

juce::String CustomAccessibilityHandler::getTitle() const
{
    // A missing title reads as the word "unspecified", whereas a missing description or help text
    // gives an empty string.
    return getHandlerNode().getProperty (ids::title, unspecifiedTitle).toString();
}

juce::String CustomAccessibilityHandler::getDescription() const
{
    return getHandlerNode().getProperty (ids::description).toString();
}

juce::String CustomAccessibilityHandler::getHelp() const
{
    return getHandlerNode().getProperty (ids::help).toString();
}

void CustomAccessibilityHandler::roleChanged()
{
    // The JUCE base keeps the role it was constructed with, so the current one is held separately
    // in flagsRole for the flags.
    flagsRole = getAccessibilityRole (getHandlerNode());
    applyRoleFlags();
}

void CustomAccessibilityHandler::componentChildrenChanged (juce::Component&)
{
    // A child added to a button, for instance, must be hidden like the parts already there.
    applyRoleFlags();
}

void CustomAccessibilityHandler::applyRoleFlags()
{
    auto& component = getComponent();

    // Asks the node, because flagsRole is Role::ignored for both "hidden" and "ignored". An
    // "ignored" component goes on below and stays accessible, with its descendants left as they
    // are.
    if (isAccessibilityHidden (getHandlerNode()))
    {
        // This drops the component's handler, which may be this one: nothing may follow.
        component.setAccessible (false);
        return;
    }

    component.setAccessible (true);

    // Groups and dialog windows keep their descendants reachable and become focus containers, so
    // focus traversal treats their contents as a unit. Other roles, such as list, change nothing
    // further.
    if (isSingleElement (flagsRole))
        hideDescendantsFromAccessibility (component);
    else if (flagsRole == Role::group || flagsRole == Role::dialogWindow)
        component.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}
} // namespace tolvin
