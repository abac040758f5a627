/*
 * Keeps one metatable per type key in the Lua registry and recognises a userdata by raw identity
 * of its metatable with the registered one.
 */
#include "scripting/lua_user_type.h"

namespace tolvin::lua::detail
{
void pushUserTypeMetatable (lua_State* L, const void* key)
{
    lua_rawgetp (L, LUA_REGISTRYINDEX, key);
}

void createUserType (lua_State* L, const void* key, const char* name, lua_CFunction destroy)
{
    lua_createtable (L, 0, 4);
    lua_pushcfunction (L, destroy);
    lua_setfield (L, -2, "__gc");
    lua_pushstring (L, name);
    lua_setfield (L, -2, "__name");
    // With false here, a script's getmetatable returns false and its setmetatable raises an error.
    lua_pushboolean (L, 0);
    lua_setfield (L, -2, "__metatable");
    lua_newtable (L);
    lua_pushvalue (L, -1);
    lua_setfield (L, -3, "__index");
    // Registering pops this copy, so the original still lies under the methods table until
    // lua_remove.
    lua_pushvalue (L, -2);
    lua_rawsetp (L, LUA_REGISTRYINDEX, key);
    lua_remove (L, -2);
}

void* toUserData (lua_State* L, int index, const void* key)
{
    void* data = lua_touserdata (L, index);
    if (data == nullptr || lua_type (L, index) != LUA_TUSERDATA || lua_getmetatable (L, index) == 0)
        return nullptr;
    // An unregistered key gives nil here, which equals no metatable.
    lua_rawgetp (L, LUA_REGISTRYINDEX, key);
    const bool matches = lua_rawequal (L, -1, -2) != 0;
    lua_pop (L, 2);
    return matches ? data : nullptr;
}

void unregisteredUserType (lua_State* L)
{
    luaL_error (L, "attempt to use a user type that was never registered");
    std::abort();
}
} // namespace tolvin::lua::detail
