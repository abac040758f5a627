/*
 * Loads and runs Lua code in protected mode, and a failure in either step becomes one thrown
 * Error.
 */
#include "scripting/lua_call.h"

namespace tolvin::lua
{
namespace
{
    // The code's first bytes name a nameless chunk, as many as fit with "..." in 512.
    constexpr std::size_t chunkNameBytes = 508;
} // namespace

int protectedCall (lua_State* L, int arguments)
{
    // With a function and two arguments on a stack of 3, this gives 1, the function's own index.
    // Inserted there, the handler sits below everything lua_pcall consumes, so its index still
    // holds when results replace the function.
    const int handler = lua_gettop (L) - arguments;
    lua_pushcfunction (L, tracebackHandler);
    lua_insert (L, handler);
    const int status = lua_pcall (L, arguments, LUA_MULTRET, handler);
    lua_remove (L, handler);
    return status;
}

std::string chunkNameFor (std::string_view code, const std::string& chunkName)
{
    if (! chunkName.empty())
        return chunkName;
    if (code.size() <= chunkNameBytes)
        return std::string (code);
    return std::string (code.substr (0, chunkNameBytes)) + "...";
}

void runScript (lua_State* L, std::string_view code, const std::string& chunkName)
{
    StackGuard guard (L);
    const auto name = chunkNameFor (code, chunkName);
    auto status = luaL_loadbufferx (L, code.data(), code.size(), name.c_str(), "t");
    if (status == LUA_OK)
        status = protectedCall (L, 0);
    // A failed load and a failed call both leave their error value on top.
    if (status != LUA_OK)
        throw makeError (L, status, -1);
}
} // namespace tolvin::lua
