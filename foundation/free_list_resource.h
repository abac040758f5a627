#pragma once

#include "foundation/identity_equal_resource.h"

#include <cstdint>

namespace tolvin::pmr
{
namespace detail
{
    struct free_block;
}

/** Carves blocks out of one buffer it does not own, each behind a 16-byte
    header, and keeps the returned ones in a free list. Allocation takes the
    first free block that fits; only when none does are neighbouring free blocks
    merged, and the best fit of the merged list is taken. Any alignment is
    served: an over-aligned block starts inside a larger free block, which
    comes back whole when the block is freed. Never touches the heap and is not
    synchronised: one thread at a time. */
class free_list_resource final : public identity_equal_resource
{
public:
    /** Manages the buffer, which must outlive the resource. Throws
        std::bad_alloc for a missing buffer or one under 16 bytes, and
        std::logic_error when no header fits behind the aligned start. */
    free_list_resource (void* buffer, std::size_t size);

    /** Bytes of the buffer not handed out, the headers of free blocks included. */
    std::size_t free_bytes() const noexcept { return freeBytes; }

    /** Blocks handed out and not yet returned. */
    std::size_t blocks_in_use() const noexcept { return blocksInUse; }

    /** The smallest buffer over which the same allocations, in the same order,
        would have been served: the furthest end of a block handed out so far,
        counted from the buffer's start, with room for the free block header
        that ends the buffer's carved part. */
    std::size_t high_water_bytes() const noexcept { return highWater; }

    free_list_resource (const free_list_resource&) = delete;
    free_list_resource& operator= (const free_list_resource&) = delete;

private:
    using free_block = detail::free_block;

    void* do_allocate (std::size_t bytes, std::size_t alignment) override;
    void do_deallocate (void* pointer, std::size_t bytes, std::size_t alignment) override;

    free_block** coalesce (std::size_t needed, std::size_t alignment) noexcept;
    void* take (free_block** link, std::size_t needed, std::size_t alignment);

    std::byte* bufferStart = nullptr;
    free_block* head = nullptr;
    std::size_t freeBytes = 0;
    std::size_t blocksInUse = 0;
    std::size_t highWater = 0;
};
} // namespace tolvin::pmr
