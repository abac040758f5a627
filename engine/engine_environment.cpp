/*
 * Sets up the shared real-time memory, records the prepared timing and builds the Lua state on
 * first request, over the same arena.
 */
#include "engine/engine_environment.h"

namespace tolvin
{
// The reference binds to ownDroppedEvents when no count is given, so counting needs no null check
// later.
EngineEnvironment::EngineEnvironment (std::size_t bytes, std::atomic<std::uint64_t>* droppedEventsCount)
    : arenaBytes (bytes), arena (bytes),
      droppedEvents (droppedEventsCount != nullptr ? *droppedEventsCount : ownDroppedEvents)
{
}

void EngineEnvironment::setTiming (double sampleRate, int maxBlockSize) noexcept
{
    timing = { sampleRate, sampleRate > 0.0 ? 1.0 / sampleRate : 0.0, maxBlockSize };
}

LuaRealtime& EngineEnvironment::getLuaRealtime (const ResourceFinder& finder)
{
    if (luaRealtime == nullptr)
        luaRealtime = std::make_unique<LuaRealtime> (arena.pool(), finder);
    return *luaRealtime;
}
} // namespace tolvin
