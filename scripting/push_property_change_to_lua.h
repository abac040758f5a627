#pragma once

#include "scripting/lua_reference.h"

namespace tolvin
{
/** Stores a property value that native code changed in the object's "__props" and
    calls the object's "broadcastChange" (object, name, new value, previous value or
    nil) through callLuaSafely; a value equal to the stored one changes nothing.
    An object without a "__props" table stores nothing. A failing lookup throws
    lua::Error. */
void pushPropertyChangeToLua (lua_State* L, const lua::Table& object, const char* name, const lua::Object& value);
} // namespace tolvin
