/*
 * Reads a callback out of the Lua object mirrored from a node, by name.
 */
#include "scripting/lua_callback_source.h"

#include "scripting/lua_error_report.h"
#include "scripting/lua_object_shape.h"

namespace tolvin
{
lua::Object LuaRuntime::LuaCallbackSource::getCallback (const CallbackObject& entry, const char* name)
{
    lua::Object callback;
    if (entry.object.type() != lua::Type::table && entry.object.type() != lua::Type::userdata)
        return callback;
    // The lookup can run an __index metamethod, and so script code that raises; callback then
    // stays as it was constructed.
    runReportingLuaErrors ([&] { callback = entry.object.get (name); });
    return callback;
}

lua::Object LuaRuntime::LuaCallbackSource::getBroadcastChange (const CallbackObject& entry)
{
    return getCallback (entry, luaObjectShape::broadcastChange);
}
} // namespace tolvin
