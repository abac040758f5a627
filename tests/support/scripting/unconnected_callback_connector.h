#pragma once

#include "scripting/lua_callback_connector.h"

namespace tolvin::test
{
/** A connector that leaves every source unconnected, for widgets built on
    trees that no Lua runtime mirrors: they call no Lua and log nothing. */
struct UnconnectedCallbackConnector : LuaCallbackConnector
{
    void connect (LuaRuntime::LuaCallbackSource&, const DataTree&) override {}
};
} // namespace tolvin::test
