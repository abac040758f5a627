/*
 * Logs the errors that reach native code from Lua; a text is logged before the quit request is
 * applied, so the log holds the cause.
 */
#include "scripting/lua_error_report.h"

#include "foundation/logging.h"
#include "scripting/lua_error_formatter.h"
#include "scripting/quit_on_error.h"

#include <cstring>

namespace tolvin
{
bool isOutOfMemoryError (const char* text)
{
    // Matched by text, since invokeNativeFunction passes only an exception's what() into Lua and
    // its type is lost.
    return std::strstr (text, "bad allocation") != nullptr || std::strstr (text, "std::bad_alloc") != nullptr;
}

void reportLuaError (const char* text)
{
    luaError ("{}", LuaErrorFormatter::format (text));
    quitIfQuitOnErrorRequested();
}

void reportLuaException (const std::exception& exception)
{
    reportLuaError (exception.what());
}

void reportUnknownLuaException()
{
    luaError (unknownLuaExceptionText);
}
} // namespace tolvin
