#pragma once

#include "scripting/lua_callback_source.h"

namespace tolvin
{
/** Binds a callback source to the Lua object mirrored from a node. */
class LuaCallbackConnector
{
public:
    virtual ~LuaCallbackConnector() = default;

    /** Connects source to the Lua object of node. */
    virtual void connect (LuaRuntime::LuaCallbackSource& source, const DataTree& node) = 0;
};

/** The connector of one runtime; cheap, so every user makes its own. */
class LuaCallbackConnectorImpl : public LuaCallbackConnector
{
public:
    explicit LuaCallbackConnectorImpl (LuaRuntime& runtimeToServe) : runtime (&runtimeToServe) {}

    /** Gives source the runtime and the node's id when the node's "__objectId" is
        registered; otherwise logs an internal error and leaves source unchanged. */
    void connect (LuaRuntime::LuaCallbackSource& source, const DataTree& node) override;

private:
    LuaRuntime* runtime;
};
} // namespace tolvin
