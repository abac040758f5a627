/*
 * Runs the text inside the error reporter, so a Lua failure comes back as false.
 */
#include "scripting/lua_snippet.h"

#include "scripting/lua_call.h"
#include "scripting/lua_error_report.h"

namespace tolvin
{
bool runLuaSnippet (lua_State* L, const char* chunkName, const char* code)
{
    return runReportingLuaErrors ([&] { lua::runScript (L, code, chunkName); });
}
} // namespace tolvin
