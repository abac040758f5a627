/*
 * Forwards each call to the engine environment when there is one and otherwise substitutes: the
 * heap for memory, a process-wide pool for texts, no counting for dropped events and an exception
 * for the Lua state.
 */
#include "engine/engine_environment_view.h"

#include "engine/engine_environment.h"

#include <mutex>
#include <stdexcept>

namespace tolvin
{
std::pmr::memory_resource& EngineEnvironmentView::getEventMemory() const noexcept
{
    return environment != nullptr ? environment->getRealtimeMemory() : *std::pmr::new_delete_resource();
}

const char* EngineEnvironmentView::internString (std::string_view text) const
{
    if (environment != nullptr)
        return environment->internString (text);

    // Nodes built outside an engine may be built on any thread.
    static std::mutex lock;
    static StringPool heapStrings { *std::pmr::new_delete_resource() };
    // Guards only this shared pool; an environment's own pool is used by one thread at a time and
    // was returned from above without locking.
    const std::scoped_lock locked (lock);
    return heapStrings.intern (text);
}

void EngineEnvironmentView::countDroppedEvents (std::uint64_t count) const noexcept
{
    if (environment != nullptr)
        environment->countDroppedEvents (count);
}

LuaRealtime& EngineEnvironmentView::getLuaRealtime (const ResourceFinder& finder) const
{
    if (environment == nullptr)
        throw std::logic_error ("No engine environment: the real-time Lua state needs one.");
    return environment->getLuaRealtime (finder);
}
} // namespace tolvin
