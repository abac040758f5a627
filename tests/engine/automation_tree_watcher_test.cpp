/*
 * Checks that a watcher on a tree logs one warning for each edit, whether at the root or further
 * down, that the edits still take effect, and that the warnings stop once the watcher is
 * destroyed.
 */
#include "engine/automation_tree_watcher.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace tolvin;

const std::string watcherWarning = "You may not change anything in 'app.automation' after script initialisation.\n"
                                   "These changes will be ignored.";

TEST (AutomationTreeWatcher, WarnsOncePerEditAtAnyDepthAndTheEditsStay)
{
    DataTree automation { ids::AutomationGroup };
    DataTree group { ids::AutomationGroup, { { ids::name, "Filter" } } };
    automation.addChild (group, -1, nullptr);

    test::LuaLogCapture log;
    // Held in an optional so that it can be destroyed midway while the tree lives on.
    std::optional<AutomationTreeWatcher> watcher { std::in_place, automation };

    automation.setProperty (ids::name, "Main", nullptr);
    DataTree parameter { ids::AutomationParameter, { { ids::parameter, "filter.cutoff" } } };
    group.addChild (parameter, -1, nullptr);
    parameter.setProperty (ids::name, "Cutoff", nullptr);
    group.removeChild (0, nullptr);

    // One warning each for the root's property, the added child, that child's property and its
    // removal.
    ASSERT_EQ (log.lines().size(), 4u);
    for (const auto& line : log.lines())
    {
        EXPECT_EQ (line.level, spdlog::level::warn);
        EXPECT_EQ (line.text, watcherWarning);
    }
    EXPECT_EQ (automation.getProperty (ids::name), juce::var ("Main"));

    log.clear();
    watcher.reset();
    automation.setProperty (ids::name, "Later", nullptr);
    EXPECT_TRUE (log.texts().empty());
}

} // namespace
