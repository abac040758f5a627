#pragma once

#include "scripting/metered_memory_resource.h"

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace tolvin::test
{
/** A memory resource of a fixed number of bytes that never touches the heap after
    construction and throws std::bad_alloc when they are used up; metered. */
class BoundedMemory : public MeteredMemoryResource
{
public:
    explicit BoundedMemory (std::size_t bytes) : MeteredMemoryResource (pool), storage (bytes) {}

private:
    std::vector<std::byte> storage;
    std::pmr::monotonic_buffer_resource chunks { storage.data(), storage.size(), std::pmr::null_memory_resource() };
    std::pmr::unsynchronized_pool_resource pool { &chunks };
};
} // namespace tolvin::test
