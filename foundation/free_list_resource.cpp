#include "foundation/free_list_resource.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace tolvin::pmr
{
namespace
{
    constexpr std::size_t headerSize = 16;
    constexpr std::size_t headerAlignment = 8;

    // A free block bigger than the request by more than this is split.
    constexpr std::size_t splitThreshold = 32;

    // Free blocks this close are one block with alignment padding between them.
    constexpr std::size_t mergeableGap = 8;

    constexpr const char* alignFailure = "free_list_resource failed to align block";

    std::uintptr_t alignUp (std::uintptr_t address, std::size_t alignment) noexcept
    {
        return (address + alignment - 1) & ~(static_cast<std::uintptr_t> (alignment) - 1);
    }

    /** The header of a block in use. A block served with an alignment above 8
        starts its data after a lead inside the free block it came from; the lead
        is recorded so that the whole block goes back. A lead of 0 reads as the
        null next pointer of a free header. */
    struct used_block
    {
        std::uint64_t lead;
        std::uint64_t size;
    };
    static_assert (sizeof (used_block) == headerSize);
} // namespace

struct detail::free_block
{
    free_block* next;
    std::uint64_t size;

    std::byte* data() noexcept { return reinterpret_cast<std::byte*> (this) + headerSize; }
    std::byte* end() noexcept { return data() + size; }

    /** Bytes between the data and the first address of the alignment in it. */
    std::size_t leadFor (std::size_t alignment) noexcept
    {
        const auto start = reinterpret_cast<std::uintptr_t> (data());
        return alignUp (start, alignment) - start;
    }

    bool fits (std::size_t needed, std::size_t alignment) noexcept { return leadFor (alignment) + needed <= size; }
};
static_assert (sizeof (detail::free_block) == headerSize);

namespace
{
    using free_block_ptr = detail::free_block*;
}

free_list_resource::free_list_resource (void* buffer, std::size_t size)
{
    if (buffer == nullptr || size < headerSize)
        throw std::bad_alloc();

    const auto start = reinterpret_cast<std::uintptr_t> (buffer);
    const auto skipped = alignUp (start, headerAlignment) - start;
    if (size < skipped + headerSize)
        throw std::logic_error (alignFailure);

    bufferStart = static_cast<std::byte*> (buffer);
    freeBytes = size - skipped;
    head = new (bufferStart + skipped) free_block { nullptr, freeBytes - headerSize };
}

void* free_list_resource::do_allocate (std::size_t bytes, std::size_t alignment)
{
    if (bytes == 0 || bytes >= size_limit)
        throw std::bad_alloc();

    const std::size_t needed = alignUp (bytes, alignment);
    if (needed + headerSize >= freeBytes)
        throw std::bad_alloc();

    for (free_block** link = &head; *link != nullptr; link = &(*link)->next)
        if ((*link)->fits (needed, alignment))
            return take (link, needed, alignment);

    if (free_block** best = coalesce (needed, alignment))
        return take (best, needed, alignment);

    throw std::bad_alloc();
}

void* free_list_resource::take (free_block** link, std::size_t needed, std::size_t alignment)
{
    free_block* block = *link;
    const std::size_t lead = block->leadFor (alignment);
    const std::size_t span = lead + needed;

    if (block->size - span > splitThreshold)
    {
        auto* rest = reinterpret_cast<std::byte*> (
            alignUp (reinterpret_cast<std::uintptr_t> (block->data() + span), headerAlignment));
        // The rest always has room for its header: the block exceeds the need
        // by more than 32 bytes, and aligning the header takes 7 at most.
        const auto taken = static_cast<std::size_t> (rest - block->data());
        *link = new (rest) free_block { block->next, block->size - taken - headerSize };
        block->size = taken;
    }
    else
    {
        *link = block->next;
    }

    const std::size_t size = block->size;
    std::byte* data = block->data() + lead;
    new (data - headerSize) used_block { lead, size - lead };

    freeBytes -= headerSize + size;
    ++blocksInUse;
    // A block ending in the buffer's last bytes takes them all (no split), so
    // the rest a split would leave is counted as well.
    highWater =
        std::max (highWater, static_cast<std::size_t> (block->end() - bufferStart) + headerSize + splitThreshold);
    return data;
}

void free_list_resource::do_deallocate (void* pointer, std::size_t, std::size_t)
{
    auto* data = static_cast<std::byte*> (pointer);
    const auto used = *std::launder (reinterpret_cast<used_block*> (data - headerSize));
    const std::size_t size = used.size + used.lead;

    head = new (data - headerSize - used.lead) free_block { head, size };
    freeBytes += headerSize + size;
    --blocksInUse;
}

namespace
{
    /** Sorts the list by address: runs of 1, 2, 4 ... blocks merged in place
        until one run remains. */
    free_block_ptr sortByAddress (free_block_ptr list) noexcept
    {
        const std::less<free_block_ptr> below;

        for (std::size_t run = 1;; run *= 2)
        {
            free_block_ptr left = list;
            free_block_ptr* tail = &list;
            std::size_t merges = 0;

            while (left != nullptr)
            {
                ++merges;
                free_block_ptr right = left;
                std::size_t leftCount = 0;
                for (; leftCount < run && right != nullptr; ++leftCount)
                    right = right->next;
                std::size_t rightCount = run;

                while (leftCount > 0 || (rightCount > 0 && right != nullptr))
                {
                    free_block_ptr next;
                    if (leftCount > 0 && (rightCount == 0 || right == nullptr || below (left, right)))
                    {
                        next = left;
                        left = left->next;
                        --leftCount;
                    }
                    else
                    {
                        next = right;
                        right = right->next;
                        --rightCount;
                    }
                    *tail = next;
                    tail = &next->next;
                }
                left = right;
            }
            *tail = nullptr;

            if (merges <= 1)
                return list;
        }
    }
} // namespace

detail::free_block** free_list_resource::coalesce (std::size_t needed, std::size_t alignment) noexcept
{
    head = sortByAddress (head);

    free_block** best = nullptr;
    std::size_t bestExcess = std::numeric_limits<std::size_t>::max();

    for (free_block** link = &head; *link != nullptr;)
    {
        free_block* block = *link;
        free_block* next = block->next;

        if (next != nullptr)
        {
            const auto gap = reinterpret_cast<std::uintptr_t> (next) - reinterpret_cast<std::uintptr_t> (block->end());
            if (gap <= mergeableGap)
            {
                // The padding between them was nobody's; it is free from now on.
                freeBytes += gap;
                block->size = static_cast<std::size_t> (next->end() - block->data());
                block->next = next->next;
                continue;
            }
        }

        if (block->fits (needed, alignment))
        {
            const std::size_t excess = block->size - block->leadFor (alignment) - needed;
            if (excess < bestExcess)
            {
                best = link;
                bestExcess = excess;
            }
        }
        link = &block->next;
    }

    return best;
}
} // namespace tolvin::pmr
