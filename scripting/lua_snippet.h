#pragma once

#include <lua.hpp>

namespace tolvin
{
/** Runs a short Lua text that native code composed, in protected mode, under the
    chunk name (empty: named after the code). A failure is formatted and logged at
    error level on "lua", then "--quit-on-error" applies. Returns whether it ran
    without error; running out of memory is reported like any other error. */
bool runLuaSnippet (lua_State* L, const char* chunkName, const char* code);
} // namespace tolvin
