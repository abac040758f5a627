/*
 * Hands out memory in two ways: small requests come from pools of equal blocks cut from upstream
 * chunks, and the rest go upstream one by one with a header in front of the data. A freed pool
 * block joins its pool's free list while its chunk stays until destruction; an oversized block
 * goes back upstream at once. Size and alignment choose the way on allocation and on release, so a
 * caller must release with the values it allocated with. Nothing here locks, so calls must not
 * overlap.
 */
#include "foundation/unsynchronized_pool_resource.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tolvin::pmr
{
namespace
{
    constexpr std::size_t smallestPoolBlock = 8;
    constexpr std::size_t poolAlignment = 8;

    // Room for the first chunk records; the record sequence grows by half when full.
    constexpr std::size_t firstChunkRecords = 8;

    // The first chunk of a pool holds twice the largest pool block, within these
    // bounds on its count of blocks.
    constexpr std::uint64_t fewestFirstChunkBlocks = 2;
    constexpr std::uint64_t mostFirstChunkBlocks = 512;

    constexpr std::size_t oversizedHeaderSize = 32;

    constexpr const char* noPoolFailure = "unsynchronized_pool_resource can't find appropriate pool";

    /** Where the data of an oversized block starts behind the upstream block: the
        header fits in front, and an alignment above 32 stays intact. */
    std::size_t oversizedOffset (std::size_t alignment) noexcept
    {
        // Alignment 16 gives 32, with the header at the start of the upstream block; alignment 64
        // gives 64, with the header at byte 32.
        return std::max (oversizedHeaderSize, alignment);
    }
} // namespace

struct unsynchronized_pool_resource::oversized_header
{
    oversized_header* next;
    oversized_header* previous;
    std::uint64_t totalSize;
    std::uint32_t alignment;
};

unsynchronized_pool_resource::unsynchronized_pool_resource (const std::pmr::pool_options& options,
                                                            std::pmr::memory_resource* upstreamResource)
    : upstream (upstreamResource), pools (upstreamResource)
{
    static_assert (sizeof (oversized_header) == oversizedHeaderSize);

    if (options.largest_required_pool_block == 0 || options.max_blocks_per_chunk == 0)
        throw std::invalid_argument ("unsynchronized_pool_resource needs pool blocks and chunks larger than 0");

    largestPoolBlock = std::min (options.largest_required_pool_block, size_limit);
    // Limits the chunk length so that even a chunk of the largest blocks stays within size_limit
    // bytes.
    maxBlocksPerChunk =
        static_cast<std::uint32_t> (std::min (options.max_blocks_per_chunk, size_limit / largestPoolBlock));
}

unsynchronized_pool_resource::~unsynchronized_pool_resource()
{
    // Chunks go back with their full capacity, not the count handed out, because the size must
    // match the upstream request.
    for (pool& p : pools)
        for (const chunk& c : p.chunks)
            upstream->deallocate (c.data, std::size_t { c.capacity } * p.blockSize, poolAlignment);

    while (oversizedHead != nullptr)
    {
        oversized_header* block = oversizedHead;
        // The link is read before the block is freed, as the header lies inside that memory.
        oversizedHead = block->next;
        upstream->deallocate (reinterpret_cast<std::byte*> (block) + oversizedHeaderSize
                                  - oversizedOffset (block->alignment),
                              block->totalSize, block->alignment);
    }
}

std::pmr::pool_options unsynchronized_pool_resource::options() const noexcept
{
    return { maxBlocksPerChunk, largestPoolBlock };
}

bool unsynchronized_pool_resource::isPooled (std::size_t bytes, std::size_t alignment) const noexcept
{
    return bytes <= largestPoolBlock && alignment <= poolAlignment;
}

void* unsynchronized_pool_resource::do_allocate (std::size_t bytes, std::size_t alignment)
{
    if (bytes == 0 || bytes > size_limit)
        throw std::bad_alloc();

    if (! isPooled (bytes, alignment))
        return allocateOversized (bytes, alignment);

    if (pools.empty())
    {
        // Block sizes double from 8: a largest block of 64 gives four pools, of 8, 16, 32 and 64
        // bytes.
        std::size_t count = 0;
        for (std::size_t size = smallestPoolBlock; size <= largestPoolBlock; size *= 2)
            ++count;
        pools.reserve (count);
        for (std::size_t size = smallestPoolBlock; size <= largestPoolBlock; size *= 2)
            pools.emplace_back (static_cast<std::uint32_t> (size), upstream);
    }

    return allocateFrom (poolFor (bytes));
}

void unsynchronized_pool_resource::do_deallocate (void* pointer, std::size_t bytes, std::size_t alignment)
{
    if (! isPooled (bytes, alignment))
        return deallocateOversized (pointer);

    pool& p = poolFor (bytes);
    // The list link is written into the freed block itself, so freeing needs no memory and
    // overwrites the start of the old content.
    p.freeHead = new (pointer) free_block { p.freeHead };
}

unsynchronized_pool_resource::pool& unsynchronized_pool_resource::poolFor (std::size_t bytes)
{
    // The pools are in ascending size, so the first match is the tightest: 20 bytes go to the pool
    // of 32.
    const auto found =
        std::find_if (pools.begin(), pools.end(), [bytes] (const pool& p) { return p.blockSize >= bytes; });
    if (found == pools.end())
        throw std::logic_error (noPoolFailure);
    return *found;
}

void* unsynchronized_pool_resource::allocateFrom (pool& p)
{
    if (free_block* block = p.freeHead)
    {
        p.freeHead = block->next;
        return block;
    }

    // Only the last chunk can have blocks not yet handed out, since a new one is added just when
    // it is full.
    if (p.chunks.empty() || p.chunks.back().handedOut == p.chunks.back().capacity)
        addChunk (p);

    chunk& last = p.chunks.back();
    return last.data + std::size_t { p.blockSize } * last.handedOut++;
}

void unsynchronized_pool_resource::addChunk (pool& p)
{
    // With a largest block of 4096, the first chunk for 8-byte blocks wants 1024 and is held to
    // 512, for 64-byte blocks it wants 128 and for 4096-byte blocks 2. Later chunks double the
    // last one, and maxBlocksPerChunk caps them all.
    const std::uint64_t wanted = p.chunks.empty() ? std::clamp<std::uint64_t> (
                                     2 * largestPoolBlock / p.blockSize, fewestFirstChunkBlocks, mostFirstChunkBlocks)
                                                  : 2 * std::uint64_t { p.chunks.back().capacity };
    const auto capacity = static_cast<std::uint32_t> (std::min<std::uint64_t> (wanted, maxBlocksPerChunk));

    // Room for the record is made before the chunk is allocated; the other way round, a failing
    // reserve would leak the chunk.
    if (p.chunks.size() == p.chunks.capacity())
        p.chunks.reserve (p.chunks.empty() ? firstChunkRecords : p.chunks.capacity() + p.chunks.capacity() / 2);

    auto* data = static_cast<std::byte*> (upstream->allocate (std::size_t { capacity } * p.blockSize, poolAlignment));
    p.chunks.push_back ({ data, capacity, 0 });
}

void* unsynchronized_pool_resource::allocateOversized (std::size_t bytes, std::size_t alignment)
{
    if (bytes >= size_limit)
        throw std::bad_alloc();

    const std::size_t upstreamAlignment = std::max (alignment, poolAlignment);
    const std::size_t offset = oversizedOffset (upstreamAlignment);
    const std::size_t total = bytes + offset;
    auto* block = static_cast<std::byte*> (upstream->allocate (total, upstreamAlignment));

    auto* header = new (block + offset - oversizedHeaderSize)
        oversized_header { oversizedHead, nullptr, total, static_cast<std::uint32_t> (upstreamAlignment) };
    if (oversizedHead != nullptr)
        oversizedHead->previous = header;
    oversizedHead = header;

    return block + offset;
}

void unsynchronized_pool_resource::deallocateOversized (void* pointer)
{
    auto* data = static_cast<std::byte*> (pointer);
    auto* header = std::launder (reinterpret_cast<oversized_header*> (data - oversizedHeaderSize));

    if (header->previous != nullptr)
        header->previous->next = header->next;
    else
        oversizedHead = header->next;
    if (header->next != nullptr)
        header->next->previous = header->previous;

    // Size and alignment come from the header because the upstream request was larger than the
    // caller's and its alignment may have been raised to 8.
    upstream->deallocate (data - oversizedOffset (header->alignment), header->totalSize, header->alignment);
}
} // namespace tolvin::pmr
