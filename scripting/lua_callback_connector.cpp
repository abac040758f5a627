/*
 * Binds a callback source to its Lua object by runtime and id, not by pointer, so each later use
 * looks the object up again and notices when a reload has dropped it.
 */
#include "scripting/lua_callback_connector.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"

namespace tolvin
{
void LuaCallbackConnectorImpl::connect (LuaRuntime::LuaCallbackSource& source, const DataTree& node)
{
    const auto* entry = runtime->findCallbackObject (static_cast<juce::int64> (node.getProperty (ids::objectId)));
    if (entry == nullptr)
    {
        luaError ("Internal error: trying to connect an unknown callback source, type is: {}",
                  node.getType().toString());
        return;
    }
    source.runtime = runtime;
    source.objectId = static_cast<juce::int64> (entry->tree.getProperty (ids::objectId));
}
} // namespace tolvin
