/*
 * Looks up the global require at each call; the result is wrapped without a type check.
 */
#include "scripting/lua_require.h"

#include "scripting/lua_call.h"

namespace tolvin
{
lua::Table requireLuaModule (const lua::StateView& state, const char* moduleName)
{
    return lua::Table (lua::call (state.globals().get ("require"), moduleName));
}
} // namespace tolvin
