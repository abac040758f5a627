/*
 * Checks the helpers for containers meant to hold one content child: counting and finding content,
 * warning about extra children and warning about grid properties on the child. The trees are built
 * by hand, and the warnings are read from a log capture. Accessibility nodes may stand among the
 * children, but they are neither counted, returned nor listed as ignored.
 */
#include "foundation/identifiers.h"
#include "gui/single_child_container.h"
#include "tests/gui/lua_warnings.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

DataTree named (const juce::Identifier& type, const juce::String& name)
{
    return DataTree (type, { { ids::objectName, name } });
}

DataTree accessibility()
{
    return DataTree (ids::AccessibilityHandler, { { ids::role, "group" } });
}

TEST (SingleChildContainer, AccessibilityDescriptionsAreNotContent)
{
    // Without content the count is 0 and the child an invalid tree, whether the container is empty
    // or holds only a handler.
    const DataTree empty ("ScrollFrame");
    EXPECT_EQ (countContentChildren (empty), 0);
    EXPECT_FALSE (firstContentChild (empty).isValid());

    const DataTree onlyHandler ("ScrollFrame", {}, { accessibility() });
    EXPECT_EQ (countContentChildren (onlyHandler), 0);
    EXPECT_FALSE (firstContentChild (onlyHandler).isValid());

    // With the handler in front, the first content child is not the first child, and the count is
    // 2 out of three nodes.
    const auto content = named (ids::Frame, "content");
    const DataTree handlerFirst ("ScrollFrame", {}, { accessibility(), content, named (ids::Frame, "second") });
    EXPECT_EQ (countContentChildren (handlerFirst), 2);
    EXPECT_EQ (firstContentChild (handlerFirst), content);
}

TEST (SingleChildContainer, ExtraChildrenAreNamedInOneWarning)
{
    const struct
    {
        const char* name;
        DataTree node;
        // The warnings expected, none if empty. In the last case "a" is kept, the handler is
        // passed over and the other two are listed as type and name; the Fader has no name, which
        // leaves the space before the full stop.
        std::vector<std::string> log;
    } cases[] = {
        { "one child", DataTree ("Popup", {}, { named (ids::Frame, "a") }), {} },
        { "one child and a handler", DataTree ("Popup", {}, { accessibility(), named (ids::Frame, "a") }), {} },
        { "three children",
          DataTree ("ScrollFrame", {},
                    { named (ids::Frame, "a"), accessibility(), named ("SpriteImage", "b"), DataTree ("Fader") }),
          { "'ScrollFrame' should have only one child. \nIgnoring: SpriteImage b, Fader ." } },
    };

    for (const auto& c : cases)
    {
        // Must exist before the call to catch its warning, and is new in each round so that no
        // case sees the text of another.
        test::LuaLogCapture log;
        warnExtraChildren (c.node, c.node.getType().toString());
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;
    }
}

TEST (SingleChildContainer, GridPropertiesOnTheChildAreWarnedAbout)
{
    const struct
    {
        const char* name;
        juce::NamedValueSet::NamedValue property;
        std::vector<std::string> log;
    } cases[] = {
        { "gridColumn",
          { ids::gridColumn, 2 },
          { "Grid properties will be ignored on child of 'Popup': view.content" } },
        { "gridRow", { ids::gridRow, 1 }, { "Grid properties will be ignored on child of 'Popup': view.content" } },
        { "other grid cell properties", { ids::zIndex, 1 }, {} },
    };

    for (const auto& c : cases)
    {
        auto content = named (ids::Frame, "content");
        content.setProperty (c.property.name, c.property.value, nullptr);
        // The warning names the child by its path, view.content, so the child needs its parent
        // before the call even though only the child is passed.
        const DataTree view ("Popup", { { ids::objectName, "view" } }, { content });

        test::LuaLogCapture log;
        warnGridPropertiesOnChild (content, "Popup");
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;
    }
}
} // namespace
