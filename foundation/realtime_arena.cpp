/*
 * Builds the arena in layers: a zero-filled buffer, the free list over it, the pool on top.
 */
#include "foundation/realtime_arena.h"

namespace tolvin::pmr
{
realtime_arena::realtime_arena (std::size_t bytes)
    : buffer (new std::byte[bytes]()), freeList (buffer.get(), bytes),
      poolResource ({ maxBlocksPerChunk, largestPoolBlock }, &freeList)
{
}
} // namespace tolvin::pmr
