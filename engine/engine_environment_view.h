#pragma once

namespace tolvin
{
class EngineEnvironment;
class LockfreeThreadPoolJobCollector;

/** What the engine hands every node it creates, read only: its environment
    (real-time memory, the shared real-time Lua state, sample rate and block
    size) and its finished-job collector. Either may be null where no engine
    runs (tests, nodes built outside an engine). */
struct EngineEnvironmentView
{
    EngineEnvironment* environment = nullptr;
    LockfreeThreadPoolJobCollector* jobCollector = nullptr;
};
} // namespace tolvin
