/*
 * Turns Lua failures into the C++ Error. For a protected call, tracebackHandler runs first, while
 * the failing frames are still on the Lua stack, and its text becomes the error value that
 * makeError reads afterwards. An error outside protected calls goes to panicHandler, which builds
 * its Error directly.
 */
#include "scripting/lua_error.h"

namespace tolvin::lua
{
namespace
{
    constexpr const char* unknownErrorText = "An unknown error has triggered the default error handler";
    constexpr const char* panicWithoutText = "An unexpected error occurred and panic has been invoked";

    std::string stringAt (lua_State* L, int index)
    {
        std::size_t length = 0;
        const char* text = lua_tolstring (L, index, &length);
        return { text, length };
    }
} // namespace

Error::Error (std::string fullText, std::string message)
    : std::runtime_error (std::move (fullText)), luaMessage (std::move (message))
{
}

const char* statusName (int status) noexcept
{
    switch (status)
    {
        case LUA_OK: return "ok";
        case LUA_YIELD: return "yielded";
        case LUA_ERRRUN: return "runtime";
        case LUA_ERRSYNTAX: return "syntax";
        case LUA_ERRMEM: return "memory";
        case LUA_ERRERR: return "handler";
        case LUA_ERRFILE: return "file";
        default: return "unknown";
    }
}

Error makeError (lua_State* L, int status, int index)
{
    std::string text = "sol: ";
    text += statusName (status);
    text += " error";
    std::string message;
    // A string value "x" with LUA_ERRRUN gives "sol: runtime error: x". Any other type leaves the
    // text at "sol: runtime error" and the message empty.
    if (lua_type (L, index) == LUA_TSTRING)
    {
        message = stringAt (L, index);
        text += ": ";
        text += message;
    }
    return Error (std::move (text), std::move (message));
}

int tracebackHandler (lua_State* L)
{
    // lua_type, not lua_isstring: a number is not taken as an error text.
    if (lua_type (L, 1) == LUA_TSTRING)
        luaL_traceback (L, L, lua_tostring (L, 1), 1);
    else
        luaL_traceback (L, L, unknownErrorText, 1);
    return 1;
}

int panicHandler (lua_State* L)
{
    // Copied before the stack is cleared, because Lua may collect a string that nothing refers to.
    std::string message = lua_type (L, -1) == LUA_TSTRING ? stringAt (L, -1) : std::string (panicWithoutText);
    lua_settop (L, 0);
    // Lua aborts the process if a panic handler returns, so this one leaves by throwing.
    throw Error ("lua: error: " + message, message);
}
} // namespace tolvin::lua
