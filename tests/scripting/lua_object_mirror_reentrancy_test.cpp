#include "scripting/lua_value_conversion.h"
#include "tests/support/lua_table.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using namespace tolvin;

// A view holding a panel that holds a button. "loop" is a table that contains itself,
// so converting it logs; once (hook) runs the hook the first time only.
constexpr const char* panelScript = R"lua(
ui = require ('tolvin.ui')
object = require ('tolvin.object')
connect = require ('tolvin.engine.connect')

app.view = ui.Frame { x = 1, panel = ui.Frame { button = object.new ('Button', { label = 'ok' }) } }
loop = {}
loop.self = loop

function once (hook)
    return function ()
        local pending = hook
        hook = nil
        if pending then pending () end
    end
end
)lua";

// A native listener that runs the script's global onRemoval, if any, whenever a node
// loses a child: as a component does when its node changes under it.
struct RemovalHook : DataTree::Listener
{
    explicit RemovalHook (const lua::StateView& luaState) : state (luaState) {}

    void childRemoved (DataTree&, DataTree&, int) override
    {
        test::evalLua (state, "if onRemoval then onRemoval () end");
    }

    const lua::StateView& state;
};

struct ReentrantCase
{
    const char* callback; // the engine callback that the trigger reaches
    const char* hook;     // makes Lua code run while that callback is under way
    const char* trigger;
    const char* alsoGone = nullptr; // the id of one more object that must be left unregistered
};

void PrintTo (const ReentrantCase& c, std::ostream* os)
{
    *os << c.callback;
}

class LuaObjectMirrorPanel : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        tree = load (panelScript);
        ASSERT_TRUE (tree.isValid());
        view = childNamed (tree, "view");
        // No handle on the panel or the button: once removed, nothing else keeps them alive.
        auto button = childNamed (childNamed (view, "panel"), "button");
        ASSERT_TRUE (button.isValid());

        // A value nested deeper than Lua takes: reading it back logs midway.
        auto deep = test::luaTable ({});
        for (int level = 0; level < maxLuaTableDepth; ++level)
            deep = test::luaTable ({ deep });
        button.setProperty ("deep", deep, nullptr);

        eval ("panelId, buttonId = app.view.panel.__meta.id, app.view.panel.button.__meta.id");
        panelId = value<juce::int64> ("panelId");
        buttonId = value<juce::int64> ("buttonId");
        removalHook.emplace (runtime->getState());
        tree.addListener (&*removalHook);
        log.clear();
    }

    void TearDown() override
    {
        if (removalHook)
            tree.removeListener (&*removalHook);
    }

    DataTree tree, view;
    juce::int64 panelId = 0, buttonId = 0;
    std::optional<RemovalHook> removalHook;
};

class LuaObjectMirrorReentrancy : public LuaObjectMirrorPanel, public ::testing::WithParamInterface<ReentrantCase>
{
};

TEST_P (LuaObjectMirrorReentrancy, LuaThatRemovesTheNodeMidwayLeavesTheMirrorWhole)
{
    const auto& c = GetParam();
    eval (c.hook);
    eval (c.trigger);

    // The panel and its button are gone from the tree and from the registry.
    EXPECT_FALSE (childNamed (view, "panel").isValid());
    EXPECT_EQ (runtime->findCallbackObject (panelId), nullptr);
    EXPECT_EQ (runtime->findCallbackObject (buttonId), nullptr);
    if (c.alsoGone != nullptr)
    {
        EXPECT_EQ (runtime->findCallbackObject (value<juce::int64> (c.alsoGone)), nullptr);
    }
    EXPECT_FALSE (log.contains ("Internal error"));

    // The view is still mirrored both ways.
    const auto id = idOf (view);
    ASSERT_NE (runtime->findCallbackObject (id), nullptr);
    EXPECT_EQ (runtime->findCallbackObject (id)->tree, view);
    eval ("app.view.x = 5");
    EXPECT_EQ (view.getProperty ("x"), juce::var (5));
    view.setProperty ("x", 6, nullptr);
    EXPECT_EQ (value<juce::int64> ("app.view.x"), 6);
}

INSTANTIATE_TEST_SUITE_P (
    Callbacks, LuaObjectMirrorReentrancy,
    ::testing::Values (
        // Converting the value logs, and messageLogged removes the node being written.
        ReentrantCase { "setProperty", "app.messageLogged = once (function () app.view.panel = nil end)",
                        "connect.setProperty (buttonId, 'x', loop)" },
        // Reading the too deep value back logs, and messageLogged removes the node being read.
        ReentrantCase { "getProperty", "app.messageLogged = once (function () app.view.panel = nil end)",
                        "connect.getProperty (buttonId, 'deep')" },
        // Converting the new child logs, and messageLogged removes the parent it goes to.
        ReentrantCase { "childAdded", "app.messageLogged = once (function () app.view.panel = nil end)",
                        "extra = object.new ('Button', { bad = loop })\n"
                        "app.view.panel.extra = extra",
                        "object.idOf (extra)" },
        // A listener told of the removal removes the parent as well.
        ReentrantCase { "childRemoved", "onRemoval = once (function () app.view.panel = nil end)",
                        "app.view.panel.button = nil" },
        // Converting the new object logs, and messageLogged replaces it once more.
        ReentrantCase { "replaceTopLevel", "app.messageLogged = once (function () app.view = ui.Frame { x = 3 } end)",
                        "app.view = ui.Frame { x = 2, bad = loop }" }),
    [] (const auto& info) { return std::string (info.param.callback); });

TEST_F (LuaObjectMirrorPanel, ANativeChangeThatMessageLoggedOutdatesLeavesLuaWithTheNewerValue)
{
    eval ("app.messageLogged = once (function ()\n"
          "    app.view.deep = 1\n"
          "    app.view.panel.button.deep = 2\n"
          "end)");
    // Passed as a reference into the button's properties, as a copy between nodes does: once
    // Lua replaced both values, the tree alone held the table that is being converted.
    const auto button = childNamed (childNamed (view, "panel"), "button");
    view.setProperty ("deep", button.getProperty ("deep"), nullptr);

    EXPECT_EQ (view.getProperty ("deep"), juce::var (1));
    EXPECT_EQ (button.getProperty ("deep"), juce::var (2));
    EXPECT_EQ (value<juce::int64> ("app.view.deep"), 1);
    EXPECT_EQ (value<juce::int64> ("app.view.panel.button.deep"), 2);
}
} // namespace
