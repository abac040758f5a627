/*
 * Checks how a property change made in C++ reaches a Lua object: the value is stored in the
 * object's __props table, then its broadcastChange method is called with the name, the new and the
 * old value. The fixture builds such an object in Lua, and its broadcastChange appends a line to a
 * global list. The tests push values written as Lua source, then compare that list and the stored
 * values.
 */
#include "scripting/push_property_change_to_lua.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripting/lua_test_state.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

// An object whose broadcastChange writes each call into "calls".
class PushPropertyChange : public ::testing::Test
{
protected:
    PushPropertyChange()
    {
        // The function looks up target when it is called, not when it is created, so the global
        // may be set after the table exists. rawequal shows that self is the object itself.
        object =
            lua::Table (lua.eval ("calls = {}\n"
                                  "return { __props = { x = 1 }, broadcastChange = function (self, name, new, old)\n"
                                  "  calls[#calls + 1] = tostring (rawequal (self, target)) .. ' ' .. name .. ' '\n"
                                  "                      .. tostring (new) .. ' ' .. tostring (old)\n"
                                  "end }"));
        lua.state->globals().set ("target", object);
    }

    void push (const char* name, const std::string& luaValue)
    {
        // luaValue is Lua source, so quotes make a string, and 1 and 1.0 stay an integer and a
        // float.
        pushPropertyChangeToLua (lua.state, object, name, lua.eval ("return " + luaValue));
    }

    std::string calls() const { return lua.eval ("return table.concat (calls, '; ')").as<std::string>(); }

    test::LuaTestState lua;
    lua::Table object;
};

TEST_F (PushPropertyChange, ANewValueIsStoredAndBroadcastWithThePreviousOne)
{
    push ("x", "2");
    push ("y", "'new'");
    // y had no value before, so its old value arrives as nil.
    EXPECT_EQ (calls(), "true x 2 1; true y new nil");
    EXPECT_EQ (lua.eval ("return target.__props.x").as<int>(), 2);
}

TEST_F (PushPropertyChange, AnEqualValueChangesNothingButAnotherKindOfNumberDoes)
{
    push ("x", "1");
    EXPECT_EQ (calls(), "");
    // Lua's == finds 1 and 1.0 equal, so this change is noticed only if the kind of number is
    // compared too.
    push ("x", "1.0");
    EXPECT_EQ (calls(), "true x 1.0 1");
}

TEST_F (PushPropertyChange, NilRemovesTheValue)
{
    push ("x", "nil");
    EXPECT_EQ (calls(), "true x nil 1");
    // next gives nil only for an empty table, so the key x itself is gone.
    EXPECT_EQ (lua.eval ("return next (target.__props)").type(), lua::Type::nil);
}

TEST_F (PushPropertyChange, WithoutBroadcastChangeTheValueIsOnlyStored)
{
    lua.eval ("target.broadcastChange = nil");
    push ("x", "5");
    EXPECT_EQ (lua.eval ("return target.__props.x").as<int>(), 5);
    EXPECT_EQ (calls(), "");
}

TEST_F (PushPropertyChange, AnErrorInBroadcastChangeIsLoggedNotThrown)
{
    test::LuaLogCapture log;
    lua.eval ("target.broadcastChange = function () error ('listener failed') end");
    push ("x", "5");
    ASSERT_EQ (log.texts().size(), 1u);
    EXPECT_NE (log.texts()[0].find ("listener failed"), std::string::npos);
    EXPECT_EQ (lua.eval ("return target.__props.x").as<int>(), 5);
}

TEST_F (PushPropertyChange, AnObjectWithoutPropsStoresNothing)
{
    const lua::Table bare (lua.eval ("return {}"));
    EXPECT_NO_THROW (pushPropertyChangeToLua (lua.state, bare, "x", lua.eval ("return 1")));
    EXPECT_EQ (lua.eval ("return next (target.__props) and 'kept'").as<std::string>(), "kept");
}
} // namespace
