#pragma once

#include "scripting/lua_error.h"
#include "scripting/lua_reference.h"

#include <string>
#include <string_view>

namespace tolvin::lua
{
/** Calls the function that lies below the given number of arguments on top of the
    stack, in protected mode with the traceback handler. Leaves every result, or the
    error value, where the function was; returns the Lua status. */
int protectedCall (lua_State* L, int arguments);

/** The chunk name of code: the given name, or with an empty one the code's first
    508 bytes, followed by "..." when the code is longer. */
std::string chunkNameFor (std::string_view code, const std::string& chunkName);

/** Loads code as a text chunk (chunkNameFor) and runs it in protected mode; the
    results are discarded. A failure throws an Error: "sol: syntax error: ...",
    "sol: runtime error: ..." with a traceback, and so on. */
void runScript (lua_State* L, std::string_view code, const std::string& chunkName);

/** Calls a function in protected mode and gives its first result (nil when it has
    none); a failure throws an Error as runScript does. */
template <typename... A>
Object call (const Object& function, A&&... arguments)
{
    lua_State* L = function.state();
    StackGuard guard (L);
    function.push (L);
    (lua::push (L, std::forward<A> (arguments)), ...);
    if (const auto status = protectedCall (L, sizeof...(A)); status != LUA_OK)
        throw makeError (L, status, -1);
    if (lua_gettop (L) == guard.base())
        lua_pushnil (L);
    return Object (L, guard.base() + 1);
}
} // namespace tolvin::lua
