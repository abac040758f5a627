#include "engine/engine_environment.h"

namespace tolvin
{
EngineEnvironment::EngineEnvironment (std::size_t arenaBytes) : arena (arenaBytes) {}

LuaRealtime& EngineEnvironment::getLuaRealtime (const ResourceFinder& finder)
{
    if (luaRealtime == nullptr)
        luaRealtime = std::make_unique<LuaRealtime> (arena.pool(), finder);
    return *luaRealtime;
}
} // namespace tolvin
