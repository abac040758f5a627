/*
 * Checks how a callback source is tied to the script object behind a tree node and how its Lua
 * functions are then found. connect gives the source its runtime and object id; the id leads to
 * the object's entry, and getCallback takes a named function from it for callLuaSafely to run.
 * Lookups that fail end in nil or an unconnected source.
 */
#include "scripting/call_lua_safely.h"
#include "scripting/lua_callback_connector.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

struct Source : LuaRuntime::LuaCallbackSource
{
};

// A view whose button has a click callback and a broadcastChange.
class LuaCallbackConnectorTest : public test::LuaRuntimeFixture
{
protected:
    // The script builds the button, and its node is then found along the path view, button.
    // Clearing the log last means the tests see just the lines they cause.
    void SetUp() override
    {
        tree = load ("local object = require ('tolvin.object')\n"
                     "app.view = require ('tolvin.ui').Frame { button = object.new ('Button', {}) }\n"
                     "app.view.button.onClick = function (self, times) clicked = { self = self, times = times } end\n"
                     "app.view.button.broadcastChange = function () end");
        ASSERT_TRUE (tree.isValid());
        button = childNamed (childNamed (tree, "view"), "button");
        log.clear();
    }

    DataTree tree, button;
};

TEST_F (LuaCallbackConnectorTest, AConnectedSourceFiresItsCallbackWithItsObject)
{
    Source source;
    LuaCallbackConnectorImpl connector (*runtime);
    connector.connect (source, button);
    ASSERT_EQ (source.getRuntime(), runtime.get());
    EXPECT_EQ (source.getObjectId(), idOf (button));

    // Firing as the sources do it: find the entry, take the function, call it safely.
    const auto* entry = source.getRuntime()->findCallbackObject (source.getObjectId());
    ASSERT_NE (entry, nullptr);
    const auto onClick = LuaRuntime::LuaCallbackSource::getCallback (*entry, "onClick");
    EXPECT_TRUE (callLuaSafely (onClick, entry->object, 2).has_value());
    // rawequal shows that self is the very table the script built, not a copy.
    EXPECT_TRUE (value<bool> ("rawequal (clicked.self, app.view.button)"));
    EXPECT_EQ (value<int> ("clicked.times"), 2);

    EXPECT_EQ (LuaRuntime::LuaCallbackSource::getBroadcastChange (*entry).type(), lua::Type::function);
    EXPECT_EQ (LuaRuntime::LuaCallbackSource::getCallback (*entry, "missing").type(), lua::Type::nil);
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (LuaCallbackConnectorTest, AnUnknownNodeIsAnInternalErrorAndLeavesTheSourceUnconnected)
{
    Source source;
    LuaCallbackConnectorImpl connector (*runtime);
    // One node carries an id that no object has, the other no id at all; both leave the source
    // with a null runtime and the id -1.
    connector.connect (source, DataTree ("Slider", { { "__objectId", 987654 } }));
    connector.connect (source, DataTree ("Knob"));
    EXPECT_EQ (source.getRuntime(), nullptr);
    EXPECT_EQ (source.getObjectId(), -1);
    EXPECT_EQ (log.texts(), (std::vector<std::string> {
                                "Internal error: trying to connect an unknown callback source, type is: Slider",
                                "Internal error: trying to connect an unknown callback source, type is: Knob" }));
}

TEST_F (LuaCallbackConnectorTest, AFailingLookupIsLoggedAndGivesNil)
{
    // The button has no key named broken, so the lookup falls through to __index and raises. The
    // caller sees nil, as for a missing callback, and the log line tells the two apart.
    eval ("setmetatable (app.view.button, { __index = function () error ('lookup failed') end })");
    const auto* entry = runtime->findCallbackObject (idOf (button));
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (LuaRuntime::LuaCallbackSource::getCallback (*entry, "broken").type(), lua::Type::nil);
    ASSERT_EQ (log.texts().size(), 1u);
    EXPECT_NE (log.texts()[0].find ("lookup failed"), std::string::npos);
}
} // namespace
