/*
 * Checks which accessibility handler a holder picks among the children of a node, and which
 * changes it reports. The holder chooses in its constructor, warns on the Lua log when there are
 * several, and calls roleChanged for the node it holds. A derived class counts those calls.
 */
#include "foundation/identifiers.h"
#include "gui/accessibility_config_holder.h"
#include "tests/gui/lua_warnings.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using Strings = std::vector<std::string>;

DataTree handler (const char* title)
{
    return DataTree { ids::AccessibilityHandler, { { ids::title, title } } };
}

/** Counts its role notifications and shows which node it holds. */
struct CountingHolder : AccessibilityConfigHolder
{
    using AccessibilityConfigHolder::AccessibilityConfigHolder;
    using AccessibilityConfigHolder::getHandlerNode;

    int roleChanges = 0;
    void roleChanged() override { ++roleChanges; }
};

TEST (AccessibilityConfigHolder, TakesTheLastHandlerChildAndWarnsOfSeveral)
{
    const struct
    {
        int handlers, others;
        Strings warnings;
    } cases[] = {
        { 0, 2, {} },
        { 1, 2, {} },
        { 2, 1, { "Object 'App.panel' has 2 accessibility handlers. One of them will be chosen at random." } },
        { 3, 0, { "Object 'App.panel' has 3 accessibility handlers. One of them will be chosen at random." } },
    };

    for (const auto& c : cases)
    {
        DataTree root (ids::App);
        DataTree panel { ids::Frame, { { ids::objectName, "panel" } } };
        root.addChild (panel, -1, nullptr);

        // Other children around and between the handlers.
        const auto addOthers = [&]
        {
            for (int j = 0; j < c.others; ++j)
                panel.addChild (DataTree (ids::Frame), -1, nullptr);
        };

        // Stays an invalid node when no handler is added, which is also what the holder must then
        // hold.
        DataTree last;
        for (int i = 0; i < c.handlers; ++i)
        {
            addOthers();
            last = handler (juce::String (i).toRawUTF8());
            panel.addChild (last, -1, nullptr);
        }
        addOthers();

        // Must exist before the holder, whose constructor logs the warning.
        test::LuaLogCapture log;
        const CountingHolder holder (panel);
        EXPECT_EQ (test::warningTexts (log), c.warnings) << c.handlers;
        EXPECT_TRUE (holder.getHandlerNode() == last) << c.handlers;
    }
}

TEST (AccessibilityConfigHolder, TellsOnlyOfTheHeldNodesRole)
{
    DataTree first = handler ("first");
    DataTree second = handler ("second");
    DataTree part (ids::Frame);
    second.addChild (part, -1, nullptr);
    // The second handler is the last child and therefore the one held.
    const DataTree panel { ids::Frame, {}, { first, second } };

    test::LuaLogCapture log;
    CountingHolder holder (panel);
    log.clear();

    // None of these may count: the role of the handler not held, another property of the held one,
    // and the role of a node below it.
    first.setProperty (ids::role, "button", nullptr);
    second.setProperty (ids::title, "other", nullptr);
    part.setProperty (ids::role, "button", nullptr);
    EXPECT_EQ (holder.roleChanges, 0);

    second.setProperty (ids::role, "button", nullptr);
    EXPECT_EQ (holder.roleChanges, 1);
    // Losing the role is a change of role as well.
    second.removeProperty (ids::role, nullptr);
    EXPECT_EQ (holder.roleChanges, 2);
}
} // namespace
