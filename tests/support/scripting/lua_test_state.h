#pragma once

#include "scripting/lua_call.h"
#include "scripting/lua_code.h"
#include "scripting/lua_state.h"

#include <string>

namespace tolvin::test
{
/** The first result of running code in L (for example "return {1, 2}"); an error throws lua::Error. */
inline lua::Object evalLua (lua_State* L, const std::string& code)
{
    if (const auto status = luaL_loadstring (L, code.c_str()); status != LUA_OK)
        throw lua::makeError (L, status, -1);
    const auto chunk = lua::Object::pop (L);
    return lua::call (chunk);
}

/** A fresh state with the program's libraries, and a way to get values out of it. */
struct LuaTestState
{
    LuaTestState() { LuaCode::openLibraries (state); }

    /** The first result of running code (for example "return {1, 2}"); an error throws lua::Error. */
    lua::Object eval (const std::string& code) const { return evalLua (state, code); }

    /** The global of that name. */
    lua::Object global (const char* name) const { return state->globals().get (name); }

    lua::State state;
};
} // namespace tolvin::test
