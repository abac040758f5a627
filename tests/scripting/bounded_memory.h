#pragma once

#include "foundation/realtime_arena.h"
#include "scripting/metered_memory_resource.h"

#include <cstddef>

namespace tolvin::test
{
/** A real-time arena of a fixed number of bytes behind a meter: it never touches
    the heap after construction and throws std::bad_alloc when its bytes are used up. */
struct BoundedMemory
{
    explicit BoundedMemory (std::size_t bytes) : arena (bytes) {}

    pmr::realtime_arena arena;
    MeteredMemoryResource meter { arena.pool() };
};
} // namespace tolvin::test
