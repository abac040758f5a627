/*
 * Tests a memory arena that serves small requests from a pool and takes the pool's chunks and
 * larger blocks from a free list over fixed storage. The tests go through the standard memory
 * resource interface and check alignment, reuse and heap calls. A small arena shows what happens
 * when the storage runs out.
 */
#include "foundation/realtime_arena.h"
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace
{
using tolvin::pmr::realtime_arena;

// Equals 3 * 1024 * 1024, or 3 MiB.
constexpr std::size_t engineArenaBytes = 3145728;

std::uintptr_t address (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

TEST (RealtimeArena, PoolsUpTo16KiBInChunksOfAtMost32768Blocks)
{
    realtime_arena arena (engineArenaBytes);
    const auto options = arena.pool().options();
    EXPECT_EQ (options.largest_required_pool_block, 16384u);
    EXPECT_EQ (options.max_blocks_per_chunk, 32768u);
    EXPECT_EQ (arena.pool().upstream_resource(), &arena.free_list());
    // Setting up the pool takes nothing yet: the free list still holds the full size.
    EXPECT_EQ (arena.free_list().free_bytes(), engineArenaBytes);
}

TEST (RealtimeArena, TouchesNoHeapAfterConstruction)
{
    realtime_arena arena (engineArenaBytes);
    std::pmr::memory_resource& resource = arena.pool();

    // Starts after the arena is built, as only later use must stay off the heap.
    const tolvin::test::ScopedRealtimeCallCounter counter;
    {
        std::pmr::vector<int> numbers (&resource);
        // Grows without a reserve, so the vector reallocates many times. With ints of four bytes
        // it ends at 80000 bytes or more, moving from pooled blocks to ones above the 16384 limit.
        for (int i = 0; i < 20000; ++i)
            numbers.push_back (i);

        struct Block
        {
            void* p;
            std::size_t bytes;
            std::size_t alignment;
        };
        // Five alignments times six sizes fill exactly 30 entries; adding a value to either list
        // needs a larger array.
        std::array<Block, 30> blocks;
        auto next = blocks.begin();
        for (const std::size_t alignment : { 1u, 8u, 16u, 32u, 64u })
            for (const std::size_t bytes : { 1u, 24u, 1000u, 16384u, 16385u, 70000u })
                *next++ = { resource.allocate (bytes, alignment), bytes, alignment };
        for (const Block& b : blocks)
            resource.deallocate (b.p, b.bytes, b.alignment);
    }
    EXPECT_EQ (counter.getAllocationCount(), 0u);
}

TEST (RealtimeArena, ServesEveryAlignmentAndReturnsOversizedBlocksToTheFreeList)
{
    realtime_arena arena (engineArenaBytes);
    std::pmr::memory_resource& resource = arena.pool();

    // A pooled block first, so the free list no longer starts on a large boundary.
    void* pooled = resource.allocate (8, 8);
    const std::size_t freeBefore = arena.free_list().free_bytes();

    struct Case
    {
        std::size_t bytes;
        std::size_t alignment;
    };
    // Includes alignments larger than the size, such as 8 bytes at 64, and 20000 bytes, which is
    // above the pool's largest block.
    const Case cases[] = { { 1, 16 }, { 40, 16 }, { 100, 32 }, { 8, 64 }, { 5000, 64 }, { 20000, 8 }, { 20000, 64 } };
    std::vector<void*> blocks;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bytes << " bytes at " << c.alignment);
        void* p = resource.allocate (c.bytes, c.alignment);
        EXPECT_EQ (address (p) % c.alignment, 0u);
        std::memset (p, 0x5a, c.bytes);
        blocks.push_back (p);
    }
    // A memory resource must get back the size and alignment it was asked for, so they are read
    // from the matching case.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        resource.deallocate (blocks[i], cases[i].bytes, cases[i].alignment);

    EXPECT_EQ (arena.free_list().free_bytes(), freeBefore);
    resource.deallocate (pooled, 8, 8);
}

TEST (RealtimeArena, StartsZeroFilledAndRunsOutWithBadAlloc)
{
    // Holds four times 16384 bytes, little enough for a few requests to exhaust it.
    realtime_arena arena (65536);
    std::pmr::memory_resource& resource = arena.pool();

    auto* first = static_cast<const std::byte*> (resource.allocate (16384, 8));
    EXPECT_TRUE (std::all_of (first, first + 16384, [] (std::byte b) { return b == std::byte { 0 }; }));

    // The first chunk of the 16 KiB pool holds two blocks and takes half the
    // arena; the next one would take all of it.
    (void)resource.allocate (16384, 8);
    EXPECT_THROW ((void)resource.allocate (16384, 8), std::bad_alloc);
    // This one bypasses the pool, but 40000 bytes do not fit in the 32768 left beside the first
    // chunk.
    EXPECT_THROW ((void)resource.allocate (40000, 64), std::bad_alloc);
    // A small request still succeeds, so the two failures did not use up what was left.
    EXPECT_NO_THROW ((void)resource.allocate (8, 8));

    // Eight bytes are too few even to construct an arena.
    EXPECT_THROW (realtime_arena (8), std::bad_alloc);
}
} // namespace
