#pragma once

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace tolvin::test
{
/** A memory resource of a fixed number of bytes that never touches the heap after
    construction and throws std::bad_alloc when they are used up. Counts the bytes
    its users hold. */
class BoundedMemory : public std::pmr::memory_resource
{
public:
    explicit BoundedMemory (std::size_t bytes) : storage (bytes) {}

    /** Bytes handed out and not yet given back. */
    std::size_t bytesInUse() const noexcept { return inUse; }

private:
    void* do_allocate (std::size_t bytes, std::size_t alignment) override
    {
        void* block = pool.allocate (bytes, alignment);
        inUse += bytes;
        return block;
    }

    void do_deallocate (void* block, std::size_t bytes, std::size_t alignment) override
    {
        inUse -= bytes;
        pool.deallocate (block, bytes, alignment);
    }

    bool do_is_equal (const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<std::byte> storage;
    std::pmr::monotonic_buffer_resource chunks { storage.data(), storage.size(), std::pmr::null_memory_resource() };
    std::pmr::unsynchronized_pool_resource pool { &chunks };
    std::size_t inUse = 0;
};
} // namespace tolvin::test
