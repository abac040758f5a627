#include "foundation/identifiers.h"
#include "gui/custom_accessibility_handler.h"
#include "tests/gui/lua_warnings.h"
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

    void record (const char* name, const juce::MouseEvent& event)
    {
        calls.push_back (std::string (name) + " " + event.position.toString().toStdString());
    }

    void mouseEnter (const juce::MouseEvent& e) override { record ("mouseEnter", e); }
    void mouseDown (const juce::MouseEvent& e) override { record ("mouseDown", e); }
    void mouseUp (const juce::MouseEvent& e) override { record ("mouseUp", e); }
    void mouseExit (const juce::MouseEvent& e) override { record ("mouseExit", e); }
};

const Strings clickAtCentre { "mouseEnter 5, 5", "mouseDown 5, 5", "mouseUp 5, 5", "mouseExit 5, 5" };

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
        EXPECT_EQ (component.calls, clickAtCentre) << role;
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

/** A component described by its node, as data-driven components are, with a
    part that has a part of its own. */
struct Described : Clickable
{
    DataTree node;
    juce::Component part, subPart;

    explicit Described (const DataTree& componentNode) : node (componentNode)
    {
        addAndMakeVisible (part);
        part.addAndMakeVisible (subPart);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<CustomAccessibilityHandler> (*this, node);
    }
};

struct DescribedInWindow
{
    test::HeadlessWindow window;
    Described component;

    explicit DescribedInWindow (const DataTree& node) : component (node) { window.addAndMakeVisible (component); }

    juce::AccessibilityHandler* handler() { return component.getAccessibilityHandler(); }
};

DataTree describedBy (std::initializer_list<DataTree> handlers)
{
    return DataTree { ids::Frame, { { ids::objectName, "panel" } }, handlers };
}

/** A component node whose handler node has that role (none when null). */
DataTree describedAs (const char* role)
{
    return describedBy ({ role != nullptr ? handlerWithRole (role) : DataTree (ids::AccessibilityHandler) });
}

/** Whether screen readers can reach the component. */
bool isExposed (juce::Component& component)
{
    return component.isAccessible() && component.getAccessibilityHandler() != nullptr;
}

TEST (CustomAccessibilityHandler, RoleTextGivesRoleActionsAndFlags)
{
    using Role = juce::AccessibilityRole;
    const auto unrecognised = [] (const char* text)
    { return Strings { "Unrecognised accessibility role: " + std::string (text) }; };

    const struct
    {
        DataTree node;
        Role role;
        bool press, toggle, accessible, partsHidden, focusContainer;
        Strings warnings;
    } cases[] = {
        { describedBy ({}), Role::ignored, false, false, true, false, false, {} },
        { describedAs (nullptr), Role::ignored, false, false, true, false, false, {} },
        { describedAs ("hidden"), Role::ignored, false, false, false, true, false, {} },
        { describedAs ("ignored"), Role::ignored, false, false, true, false, false, {} },
        { describedAs ("unspecified"), Role::unspecified, false, false, true, false, false, {} },
        { describedAs ("group"), Role::group, false, false, true, false, true, {} },
        { describedAs ("dialogWindow"), Role::dialogWindow, false, false, true, false, true, {} },
        { describedAs ("list"), Role::list, false, false, true, false, false, {} },
        { describedAs ("image"), Role::image, false, false, true, true, false, {} },
        { describedAs ("button"), Role::button, true, false, true, true, false, {} },
        { describedAs ("toggleButton"), Role::toggleButton, false, true, true, true, false, {} },
        { describedAs ("radioButton"), Role::radioButton, true, false, true, true, false, {} },
        { describedAs ("Button"), Role::unspecified, false, false, true, false, false, unrecognised ("Button") },
        { describedAs ("button "), Role::unspecified, false, false, true, false, false, unrecognised ("button ") },
    };

    for (const auto& c : cases)
    {
        const auto name = c.node.getNumChildren() == 0 ? juce::String ("no handler node")
                                                       : getAccessibilityRoleText (c.node.getChild (0));
        test::LuaLogCapture log;
        DescribedInWindow described (c.node);
        auto* handler = described.handler();
        ASSERT_NE (handler, nullptr) << name;

        EXPECT_EQ (handler->getRole(), c.role) << name;
        EXPECT_EQ (handler->getTitle(), "unspecified") << name;
        EXPECT_EQ (handler->getActions().contains (Type::press), c.press) << name;
        EXPECT_EQ (handler->getActions().contains (Type::toggle), c.toggle) << name;
        EXPECT_TRUE (handler->getActions().contains (Type::focus)) << name;

        auto& component = described.component;
        EXPECT_EQ (component.isAccessible(), c.accessible) << name;
        EXPECT_EQ (isExposed (component), c.accessible) << name;
        EXPECT_EQ (isExposed (component.part), c.accessible && ! c.partsHidden) << name;
        EXPECT_EQ (isExposed (component.subPart), c.accessible && ! c.partsHidden) << name;
        EXPECT_EQ (component.isFocusContainer(), c.focusContainer) << name;
        EXPECT_FALSE (component.isKeyboardFocusContainer()) << name;
        EXPECT_EQ (test::warningTexts (log), c.warnings) << name;
    }
}

TEST (CustomAccessibilityHandler, PartsAddedLaterToAButtonAreHiddenToo)
{
    DescribedInWindow described (describedBy ({ handlerWithRole ("button") }));
    ASSERT_NE (described.handler(), nullptr);

    juce::Component later, laterPart;
    later.addAndMakeVisible (laterPart);
    described.component.addAndMakeVisible (later);
    EXPECT_FALSE (isExposed (later));
    EXPECT_FALSE (isExposed (laterPart));
    EXPECT_TRUE (isExposed (described.component));
}

TEST (CustomAccessibilityHandler, TitleDescriptionAndHelpAreReadAtEachCall)
{
    DataTree handlerNode { ids::AccessibilityHandler, { { ids::role, "image" }, { ids::title, "Logo" } } };
    DescribedInWindow described (describedBy ({ handlerNode }));
    auto* handler = described.handler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getTitle(), "Logo");
    EXPECT_EQ (handler->getDescription(), "");
    EXPECT_EQ (handler->getHelp(), "");

    handlerNode.setProperty (ids::title, "Banner", nullptr);
    handlerNode.setProperty (ids::description, "The maker's banner", nullptr);
    handlerNode.setProperty (ids::help, "Opens the web site", nullptr);
    EXPECT_EQ (handler->getTitle(), "Banner");
    EXPECT_EQ (handler->getDescription(), "The maker's banner");
    EXPECT_EQ (handler->getHelp(), "Opens the web site");

    handlerNode.removeProperty (ids::title, nullptr);
    EXPECT_EQ (handler->getTitle(), "unspecified");
    EXPECT_EQ (described.handler(), handler);
}

TEST (CustomAccessibilityHandler, OfTwoHandlerNodesTheSecondIsUsed)
{
    const DataTree first { ids::AccessibilityHandler, { { ids::role, "button" }, { ids::title, "first" } } };
    const DataTree second { ids::AccessibilityHandler, { { ids::role, "list" }, { ids::title, "second" } } };

    test::LuaLogCapture log;
    DescribedInWindow described (describedBy ({ first, second }));
    auto* handler = described.handler();
    ASSERT_NE (handler, nullptr);

    EXPECT_EQ (test::warningTexts (log),
               (Strings { "Object 'panel' has 2 accessibility handlers. One of them will be chosen at random." }));
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::list);
    EXPECT_EQ (handler->getTitle(), "second");
    EXPECT_FALSE (handler->getActions().contains (Type::press));
    EXPECT_TRUE (isExposed (described.component.part));
}

TEST (CustomAccessibilityHandler, PressClicksTheComponentAtItsCentre)
{
    DescribedInWindow described (describedBy ({ handlerWithRole ("button") }));
    auto* handler = described.handler();
    ASSERT_NE (handler, nullptr);

    EXPECT_TRUE (handler->getActions().invoke (Type::press));
    EXPECT_EQ (described.component.calls, clickAtCentre);
}

TEST (CustomAccessibilityHandler, RoleChangedAtRunTimeSetsTheFlags)
{
    auto handlerNode = handlerWithRole ("list");
    DescribedInWindow described (describedBy ({ handlerNode }));
    auto& component = described.component;
    auto* handler = described.handler();
    ASSERT_NE (handler, nullptr);
    ASSERT_TRUE (isExposed (component.part));

    test::LuaLogCapture log;
    handlerNode.setProperty (ids::role, "toggleButton", nullptr);
    EXPECT_FALSE (isExposed (component.part));
    EXPECT_FALSE (isExposed (component.subPart));
    // The JUCE role and actions stay those of construction until JUCE asks for a new handler.
    EXPECT_EQ (described.handler(), handler);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::list);

    juce::Component later;
    component.addAndMakeVisible (later);
    EXPECT_FALSE (isExposed (later));

    handlerNode.setProperty (ids::role, "Group", nullptr);
    EXPECT_FALSE (component.isFocusContainer());
    handlerNode.setProperty (ids::role, "dialogWindow", nullptr);
    EXPECT_TRUE (component.isFocusContainer());
    EXPECT_EQ (test::warningTexts (log), (Strings { "Unrecognised accessibility role: Group" }));

    // The component drops its handler, the one being told, when it becomes inaccessible.
    handlerNode.setProperty (ids::role, "hidden", nullptr);
    EXPECT_FALSE (component.isAccessible());
    EXPECT_EQ (described.handler(), nullptr);

    juce::Component afterHidden;
    component.addAndMakeVisible (afterHidden);
    handlerNode.setProperty (ids::role, "button", nullptr);
    EXPECT_FALSE (component.isAccessible());
}
} // namespace
