#include "scripting/lua_snippet.h"

#include "scripting/lua_call.h"
#include "scripting/lua_error_report.h"

namespace tolvin
{
bool runLuaSnippet (lua_State* L, const char* chunkName, const char* code)
{
    try
    {
        lua::runScript (L, code, chunkName);
        return true;
    }
    catch (const std::exception& exception)
    {
        reportLuaException (exception);
    }
    catch (void*)
    {
        // Lua's own error unwinding passes through (the C++ build throws a pointer).
        throw;
    }
    catch (...)
    {
        reportUnknownLuaException();
    }
    return false;
}
} // namespace tolvin
