#pragma once

#include "engine/string_pool.h"
#include "foundation/realtime_arena.h"
#include "scripting/lua_realtime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tolvin
{
/** What the engine shares with every node it runs: the real-time memory (event
    queues and properties among it), the pool of interned texts, the count of
    events dropped for want of memory and the real-time Lua state of its
    event scripts. Built and destroyed on the message
    thread. Not copyable. */
class EngineEnvironment
{
public:
    /** The bytes of the real-time arena when the engine is not told otherwise. */
    static constexpr std::size_t defaultArenaBytes = 3 * 1024 * 1024;

    /** Allocates the arena; throws std::bad_alloc when it cannot be had. The
        dropped events are counted into droppedEventsCount when given (an
        engine's count over all its environments; it must outlive this one),
        else into a count of the environment's own. */
    explicit EngineEnvironment (std::size_t arenaBytes = defaultArenaBytes,
                                std::atomic<std::uint64_t>* droppedEventsCount = nullptr);

    /** What the graph was last prepared for; written by the engine's prepare. */
    struct Timing
    {
        double sampleRate = 0.0;
        /** 1 / sampleRate, or 0 when sampleRate is not above 0. */
        double samplePeriod = 0.0;
        int maxBlockSize = 0;
    };

    /** The size the arena was made with. */
    std::size_t getArenaBytes() const noexcept { return arenaBytes; }

    /** Stores the rate, its reciprocal (0 for a rate not above 0) and the block size. Message thread. */
    void setTiming (double sampleRate, int maxBlockSize) noexcept;
    const Timing& getTiming() const noexcept { return timing; }

    /** The resource that real-time code allocates from. */
    std::pmr::memory_resource& getRealtimeMemory() noexcept { return arena.pool(); }

    /** The bytes the real-time arena has not handed out; event scripts collect
        garbage when it runs low. Processing thread, or while the graph is prepared. */
    std::size_t getRealtimeFreeBytes() const noexcept { return arena.free_list().free_bytes(); }

    /** The pool's copy of the text, added from the real-time memory when
        missing: equal texts give equal pointers for the environment's life.
        Throws std::bad_alloc when the memory is exhausted. Used by one thread
        at a time: the graph's builder, then its processing thread. */
    const char* internString (std::string_view text) { return strings.intern (text); }

    /** Counts events dropped because the real-time memory could not hold them. Any thread. */
    void countDroppedEvents (std::uint64_t count) noexcept
    {
        droppedEvents.fetch_add (count, std::memory_order_relaxed);
    }
    /** The events dropped into the count this environment counts into. Any thread. */
    std::uint64_t getDroppedEvents() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }

    /** The shared real-time Lua state, built over the arena and finder by the first
        call; later calls give the same state and their finder is ignored. The
        finder must outlive the environment. A failed build throws and leaves no
        state, so a later call tries again. Message thread. */
    LuaRealtime& getLuaRealtime (const ResourceFinder& finder);

private:
    std::size_t arenaBytes;
    Timing timing;
    pmr::realtime_arena arena;
    StringPool strings { arena.pool() };
    std::atomic<std::uint64_t> ownDroppedEvents { 0 };
    std::atomic<std::uint64_t>& droppedEvents;
    // Declared after the arena, so the state is closed before its memory goes.
    std::unique_ptr<LuaRealtime> luaRealtime;

    JUCE_DECLARE_NON_COPYABLE (EngineEnvironment)
};
} // namespace tolvin
