#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>

namespace tolvin
{
class EngineEnvironment;
class LockfreeThreadPoolJobCollector;
class LuaRealtime;
class ResourceFinder;

/** What the engine hands every node it creates, read only: its environment
    (real-time memory, interned texts, the shared real-time Lua state, sample
    rate and block size) and its finished-job collector. Either may be null
    where no engine runs (tests, nodes built outside an engine); events and
    texts then go on the heap and a process-wide pool. */
struct EngineEnvironmentView
{
    EngineEnvironment* environment = nullptr;
    LockfreeThreadPoolJobCollector* jobCollector = nullptr;

    /** The resource that event queues and property lists allocate from: the
        engine's real-time memory, or the heap without an environment. */
    std::pmr::memory_resource& getEventMemory() const noexcept;

    /** A stable pointer to the pool's copy of the text, equal for equal texts
        (EngineEnvironment::internString; without an environment, a
        process-wide pool under a lock). Throws std::bad_alloc when the
        memory is exhausted. */
    const char* internString (std::string_view text) const;

    /** Counts events dropped for want of memory, which the engine logs; nothing without an environment. */
    void countDroppedEvents (std::uint64_t count = 1) const noexcept;

    /** The environment's real-time Lua state, built with finder by the first call
        (EngineEnvironment::getLuaRealtime); throws std::logic_error without an
        environment. Message thread. */
    LuaRealtime& getLuaRealtime (const ResourceFinder& finder) const;
};
} // namespace tolvin
