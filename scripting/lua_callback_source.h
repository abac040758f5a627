#pragma once

#include "scripting/lua_runtime.h"

namespace tolvin
{
/** A mix-in of every native object that fires callbacks into the Lua object of its
    tree node (GUI components, controllers); a LuaCallbackConnector fills it in.
    Message thread only. */
class LuaRuntime::LuaCallbackSource
{
public:
    /** The runtime of the connected object, or null while unconnected. */
    LuaRuntime* getRuntime() const noexcept { return runtime; }
    /** The "__objectId" of the connected node; -1 while unconnected. */
    juce::int64 getObjectId() const noexcept { return objectId; }

    /** The value stored under name in the entry's Lua object (metatables included),
        or nil; a failing lookup is logged and gives nil. */
    static lua::Object getCallback (const CallbackObject& entry, const char* name);
    /** getCallback for "broadcastChange". */
    static lua::Object getBroadcastChange (const CallbackObject& entry);

private:
    friend class LuaCallbackConnectorImpl;

    LuaRuntime* runtime = nullptr;
    juce::int64 objectId = -1;
};
} // namespace tolvin
