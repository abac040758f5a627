#pragma once

#include "scripting/lua_state.h"

namespace tolvin
{
/** The first result of the state's global require for the module, as a table;
    a failure (a missing or broken module) throws lua::Error. */
lua::Table requireLuaModule (const lua::StateView& state, const char* moduleName);
} // namespace tolvin
