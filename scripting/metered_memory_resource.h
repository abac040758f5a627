#pragma once

#include <cstddef>
#include <memory_resource>

namespace tolvin
{
/** A memory resource that passes every request on to another and keeps count of
    the bytes its users hold, now and at most. Adds no locking: one thread at a time. */
class MeteredMemoryResource : public std::pmr::memory_resource
{
public:
    /** Serves from upstream, which must outlive this resource. */
    explicit MeteredMemoryResource (std::pmr::memory_resource& upstream) noexcept : upstreamResource (upstream) {}

    /** Bytes handed out and not yet given back. */
    std::size_t bytesInUse() const noexcept { return inUse; }
    /** The most bytes that were ever in use at once. */
    std::size_t peakBytesInUse() const noexcept { return peak; }

private:
    void* do_allocate (std::size_t bytes, std::size_t alignment) override
    {
        void* block = upstreamResource.allocate (bytes, alignment);
        inUse += bytes;
        if (inUse > peak)
            peak = inUse;
        return block;
    }

    void do_deallocate (void* block, std::size_t bytes, std::size_t alignment) override
    {
        inUse -= bytes;
        upstreamResource.deallocate (block, bytes, alignment);
    }

    bool do_is_equal (const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::pmr::memory_resource& upstreamResource;
    std::size_t inUse = 0;
    std::size_t peak = 0;
};
} // namespace tolvin
