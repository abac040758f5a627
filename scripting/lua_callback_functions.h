#pragma once

#include "scripting/lua_callback_source.h"
#include "scripting/lua_function.h"

#include <utility>

namespace tolvin
{
/** The mirrored pair of the source's Lua object, or null while the source is
    unconnected or its object is no longer registered (a reload dropped it).
    Valid until Lua runs again. Message thread only. */
inline LuaRuntime::CallbackObject* findLuaObjectOf (const LuaRuntime::LuaCallbackSource& source)
{
    auto* runtime = source.getRuntime();
    return runtime != nullptr ? runtime->findCallbackObject (source.getObjectId()) : nullptr;
}

/** Stores a native function (a callable taking its arguments from Lua, see
    lua::Function) under name on the source's Lua object, as a function the
    object's methods give way to; it stays in Lua and never reaches the tree.
    Returns false, storing nothing, when the source has no Lua object. A Lua
    error in the assignment throws lua::Error. Message thread only. */
template <typename Callable>
bool setLuaFunction (const LuaRuntime::LuaCallbackSource& source, const char* name, Callable&& callable)
{
    auto* entry = findLuaObjectOf (source);
    if (entry == nullptr)
        return false;
    entry->object.set (name, lua::Function { std::forward<Callable> (callable) });
    return true;
}
} // namespace tolvin
