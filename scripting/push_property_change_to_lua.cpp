#include "scripting/push_property_change_to_lua.h"

#include "scripting/call_lua_safely.h"
#include "scripting/lua_object_shape.h"

namespace tolvin
{
namespace
{
    // Raw equality (no __eq metamethod runs) of the same number kind: 3 and 3.0 differ,
    // as they do in the tree.
    bool sameValue (lua_State* L, const lua::Object& a, const lua::Object& b)
    {
        lua::StackGuard guard (L);
        a.push (L);
        b.push (L);
        return lua_rawequal (L, -1, -2) != 0 && lua_isinteger (L, -1) == lua_isinteger (L, -2);
    }
} // namespace

void pushPropertyChangeToLua (lua_State* L, const lua::Table& object, const char* name, const lua::Object& value)
{
    const auto props = object.get (luaObjectShape::props);
    if (props.type() != lua::Type::table)
        return;

    const lua::Table properties (props);
    const auto previous = properties.rawGet (name);
    if (sameValue (L, previous, value))
        return;
    properties.rawSet (name, value);

    if (const auto broadcast = object.get (luaObjectShape::broadcastChange); broadcast.type() == lua::Type::function)
        callLuaSafely (broadcast, object, name, value, previous);
}
} // namespace tolvin
