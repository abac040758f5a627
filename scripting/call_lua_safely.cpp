#include "scripting/call_lua_safely.h"

#include <string>

namespace tolvin::detail
{
void reportFailedCall (lua_State* L)
{
    // The traceback handler makes every error value a string; a foreign exception
    // caught by Lua itself can leave anything there.
    std::string text;
    if (lua_type (L, -1) == LUA_TSTRING)
        text = lua::StackOf<std::string>::get (L, -1);
    else
        text = std::string ("(error object is a ") + luaL_typename (L, -1) + " value)";
    lua_pop (L, 1);
    if (isOutOfMemoryError (text.c_str()))
        throw std::bad_alloc();
    reportLuaError (text.c_str());
}
} // namespace tolvin::detail
