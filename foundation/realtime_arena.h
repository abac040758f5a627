#pragma once

#include "foundation/free_list_resource.h"
#include "foundation/unsynchronized_pool_resource.h"

#include <memory>

namespace tolvin::pmr
{
/** The memory of the real-time side: one zero-filled buffer, allocated once,
    carved by a free list, with a pool in front that serves the small blocks.
    After construction nothing touches the heap. Hand pool() to real-time
    containers; they must all be gone before the arena. Not synchronised: the
    real-time side uses it while the graph runs, the message thread while the
    graph is prepared. */
class realtime_arena
{
public:
    static constexpr std::size_t maxBlocksPerChunk = 32768;
    static constexpr std::size_t largestPoolBlock = 16384;

    /** Allocates the buffer; throws std::bad_alloc when it cannot be had or is
        under 16 bytes, std::logic_error when no block header fits in it. */
    explicit realtime_arena (std::size_t bytes);

    /** The resource for real-time containers. */
    unsynchronized_pool_resource& pool() noexcept { return poolResource; }

    /** The free list under the pool, whose free bytes tell how full the arena is. */
    const free_list_resource& free_list() const noexcept { return freeList; }

    realtime_arena (const realtime_arena&) = delete;
    realtime_arena& operator= (const realtime_arena&) = delete;

private:
    std::unique_ptr<std::byte[]> buffer;
    free_list_resource freeList;
    unsynchronized_pool_resource poolResource;
};
} // namespace tolvin::pmr
