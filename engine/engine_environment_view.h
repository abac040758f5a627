#pragma once

namespace tolvin
{
class EngineEnvironment;
class LockfreeThreadPoolJobCollector;
class LuaRealtime;
class ResourceFinder;

/** What the engine hands every node it creates, read only: its environment
    (real-time memory, the shared real-time Lua state, sample rate and block
    size) and its finished-job collector. Either may be null where no engine
    runs (tests, nodes built outside an engine). */
struct EngineEnvironmentView
{
    EngineEnvironment* environment = nullptr;
    LockfreeThreadPoolJobCollector* jobCollector = nullptr;

    /** The environment's real-time Lua state, built with finder by the first call
        (EngineEnvironment::getLuaRealtime); throws std::logic_error without an
        environment. Message thread. */
    LuaRealtime& getLuaRealtime (const ResourceFinder& finder) const;
};
} // namespace tolvin
