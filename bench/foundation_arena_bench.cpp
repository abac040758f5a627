#include "bench/batch_comparison.h"
#include "foundation/realtime_arena.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory_resource>
#include <vector>

// The real-time arena against the standard library's unsynchronized pool over
// a monotonic buffer of the same size, both with the arena's pool options, on
// the allocations and frees of a Lua state running a small event script. Each
// iteration replays the whole trace on both sides in turn and reports the
// arena's time, the standard pool's and the ratio arena / standard.

namespace
{
constexpr std::int32_t luaTrace[] = {
#include "bench/lua_allocation_trace.inc"
};

// Lua asks its allocator for the alignment of its largest scalar type.
constexpr std::size_t luaAlignment = 8;
constexpr std::size_t arenaBytes = 3145728;

/** Plays the trace against a resource; the trace frees everything it allocates. */
class TraceReplay
{
public:
    TraceReplay()
    {
        for (const std::int32_t op : luaTrace)
            if (op > 0)
                sizes.push_back (static_cast<std::size_t> (op));
        blocks.resize (sizes.size());
    }

    void run (std::pmr::memory_resource& resource)
    {
        std::size_t next = 0;
        for (const std::int32_t op : luaTrace)
        {
            if (op > 0)
            {
                blocks[next] = resource.allocate (sizes[next], luaAlignment);
                ++next;
            }
            else
            {
                const auto block = static_cast<std::size_t> (-op - 1);
                resource.deallocate (blocks[block], sizes[block], luaAlignment);
            }
        }
        benchmark::DoNotOptimize (blocks.data());
    }

private:
    std::vector<std::size_t> sizes;
    std::vector<void*> blocks;
};

void ArenaAgainstStandardPoolOnLuaTrace (benchmark::State& state)
{
    const std::pmr::pool_options options { tolvin::pmr::realtime_arena::maxBlocksPerChunk,
                                           tolvin::pmr::realtime_arena::largestPoolBlock };
    tolvin::pmr::realtime_arena arena (arenaBytes);
    std::vector<std::byte> buffer (arenaBytes);
    std::pmr::monotonic_buffer_resource monotonic (buffer.data(), buffer.size());
    std::pmr::unsynchronized_pool_resource standard (options, &monotonic);

    TraceReplay ours, theirs;
    const auto arenaRun = [&] { ours.run (arena.pool()); };
    const auto standardRun = [&] { theirs.run (standard); };

    // The first replay builds the pools' chunks on each side; what is measured
    // is a script's steady state, in which the chunks are already there.
    arenaRun();
    standardRun();

    tolvin::bench::compareInBatches (state, 1, "arena", arenaRun, "std_pool", standardRun);
}
BENCHMARK (ArenaAgainstStandardPoolOnLuaTrace)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
} // namespace
