#include "foundation/identifiers.h"
#include "gui/custom_accessibility_handler.h"
#include "tests/support/headless_window.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using Type = juce::AccessibilityActionType;
using Strings = std::vector<std::string>;

DataTree handlerWithRole (const juce::var& role)
{
    return DataTree { ids::AccessibilityHandler, { { ids::role, role } } };
}

struct Clickable : juce::Component
{
    Strings calls;

    Clickable()
    {
        setSize (10, 10);
        setWantsKeyboardFocus (true);
    }

    void mouseEnter (const juce::MouseEvent&) override { calls.push_back ("mouseEnter"); }
    void mouseDown (const juce::MouseEvent&) override { calls.push_back ("mouseDown"); }
    void mouseUp (const juce::MouseEvent&) override { calls.push_back ("mouseUp"); }
    void mouseExit (const juce::MouseEvent&) override { calls.push_back ("mouseExit"); }
};

TEST (AccessibilityActions, EachRoleGetsItsActionsAndEveryRoleFocus)
{
    const struct
    {
        juce::var role;
        bool press, toggle;
    } cases[] = {
        { "button", true, false },  { "radioButton", true, false }, { "toggleButton", false, true },
        { "image", false, false },  { "group", false, false },      { "hidden", false, false },
        { "Button", false, false }, { {}, false, false },
    };

    Clickable component;
    for (const auto& c : cases)
    {
        const auto actions = CustomAccessibilityHandler::populateActions (component, handlerWithRole (c.role));
        EXPECT_EQ (actions.contains (Type::press), c.press) << c.role.toString();
        EXPECT_EQ (actions.contains (Type::toggle), c.toggle) << c.role.toString();
        EXPECT_TRUE (actions.contains (Type::focus)) << c.role.toString();
        EXPECT_FALSE (actions.contains (Type::showMenu));
    }

    const auto withoutNode = CustomAccessibilityHandler::populateActions (component, DataTree());
    EXPECT_TRUE (withoutNode.contains (Type::focus));
    EXPECT_FALSE (withoutNode.contains (Type::press));
}

TEST (AccessibilityActions, PressAndToggleClickTheComponent)
{
    for (const auto& [role, type] : { std::pair { "button", Type::press }, std::pair { "toggleButton", Type::toggle } })
    {
        Clickable component;
        const auto actions = CustomAccessibilityHandler::populateActions (component, handlerWithRole (role));
        EXPECT_TRUE (actions.invoke (type));
        EXPECT_EQ (component.calls, (Strings { "mouseEnter", "mouseDown", "mouseUp", "mouseExit" })) << role;
    }
}

TEST (AccessibilityActions, FocusGrabsTheKeyboardFocus)
{
    test::HeadlessWindow window;
    Clickable component;
    window.addAndMakeVisible (component);
    ASSERT_FALSE (component.hasKeyboardFocus (false));

    const auto actions = CustomAccessibilityHandler::populateActions (component, handlerWithRole ("image"));
    EXPECT_TRUE (actions.invoke (Type::focus));
    EXPECT_TRUE (component.hasKeyboardFocus (false));
    EXPECT_TRUE (component.calls.empty());
}

TEST (AccessibilityActions, RoleTextDefaultsToIgnored)
{
    EXPECT_EQ (getAccessibilityRoleText (DataTree()), "ignored");
    EXPECT_EQ (getAccessibilityRoleText (DataTree (ids::AccessibilityHandler)), "ignored");
    EXPECT_EQ (getAccessibilityRoleText (handlerWithRole ("list")), "list");
}
} // namespace
