#include "foundation/free_list_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using tolvin::pmr::free_list_resource;

constexpr std::size_t header = 16;

std::uintptr_t address (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

constexpr std::size_t bufferAlignment = 256;

/** A free list over a buffer of its own that starts on a 256-byte boundary. */
struct FreeList
{
    explicit FreeList (std::size_t size)
        : storage (size + bufferAlignment),
          start (storage.data() + (bufferAlignment - address (storage.data()) % bufferAlignment) % bufferAlignment),
          resource (start, size)
    {
    }

    std::vector<std::byte> storage;
    std::byte* start;
    free_list_resource resource;
};

/** The failure text of a std::logic_error thrown by build, or "" when none is thrown. */
template <typename Build>
std::string logicErrorOf (Build&& build)
{
    try
    {
        build();
    }
    catch (const std::logic_error& e)
    {
        return e.what();
    }
    return {};
}

TEST (FreeListResource, RefusesBuffersWithoutRoomForOneHeader)
{
    alignas (8) std::byte buffer[32] {};

    EXPECT_THROW (free_list_resource (nullptr, 64), std::bad_alloc);
    EXPECT_THROW (free_list_resource (buffer, 15), std::bad_alloc);

    // From an odd start 7 bytes go to alignment, leaving 9 for a 16-byte header.
    EXPECT_EQ (logicErrorOf ([&] { free_list_resource (buffer + 1, 16); }), "free_list_resource failed to align block");

    const free_list_resource aligned (buffer, 16);
    EXPECT_EQ (aligned.free_bytes(), 16u);

    const free_list_resource skipped (buffer + 3, 29);
    EXPECT_EQ (skipped.free_bytes(), 24u);
}

TEST (FreeListResource, CountsHeaderAndBlockOfEveryAllocationInTheFreeBytes)
{
    FreeList list (1024);
    auto& resource = list.resource;
    ASSERT_EQ (resource.free_bytes(), 1024u);

    // Sizes round up to the alignment; the remainder of a split starts 8-aligned.
    void* a = resource.allocate (13, 1);
    EXPECT_EQ (resource.free_bytes(), 1024u - header - 16);
    void* b = resource.allocate (20, 4);
    EXPECT_EQ (resource.free_bytes(), 1024u - 2 * header - 16 - 24);
    EXPECT_EQ (resource.blocks_in_use(), 2u);
    EXPECT_EQ (address (b), address (a) + 16 + header);

    resource.deallocate (a, 13, 1);
    resource.deallocate (b, 20, 4);
    EXPECT_EQ (resource.free_bytes(), 1024u);
    EXPECT_EQ (resource.blocks_in_use(), 0u);
}

TEST (FreeListResource, TakesAWholeBlockThatExceedsTheRequestBy32BytesAtMost)
{
    FreeList list (1024);
    auto& resource = list.resource;

    void* first = resource.allocate (64, 8);
    void* guard = resource.allocate (8, 8);
    resource.deallocate (first, 64, 8);

    struct Case
    {
        std::size_t bytes;
        std::size_t taken;
    };
    for (const Case c : { Case { 32, 64 }, Case { 24, 24 } })
    {
        SCOPED_TRACE (c.bytes);
        const auto before = resource.free_bytes();
        void* p = resource.allocate (c.bytes, 8);
        EXPECT_EQ (p, first);
        EXPECT_EQ (resource.free_bytes(), before - header - c.taken);
        resource.deallocate (p, c.bytes, 8);
    }
    resource.deallocate (guard, 8, 8);
}

TEST (FreeListResource, RefusesRequestsThatWouldLeaveNoRoomForAHeader)
{
    FreeList list (256);
    auto& resource = list.resource;

    EXPECT_THROW ((void)resource.allocate (0, 8), std::bad_alloc);
    EXPECT_THROW ((void)resource.allocate (tolvin::pmr::size_limit, 8), std::bad_alloc);
    EXPECT_THROW ((void)resource.allocate (256 - header, 8), std::bad_alloc);
    // 235 rounds up to 240, and 240 plus a header is every free byte.
    EXPECT_THROW ((void)resource.allocate (235, 8), std::bad_alloc);
    EXPECT_EQ (resource.free_bytes(), 256u);

    void* p = resource.allocate (232, 8);
    EXPECT_EQ (resource.free_bytes(), 0u);
    EXPECT_THROW ((void)resource.allocate (1, 1), std::bad_alloc);
    resource.deallocate (p, 232, 8);
    EXPECT_EQ (resource.free_bytes(), 256u);
}

TEST (FreeListResource, ReturnsAFreedBlockToTheNextRequestOfItsSize)
{
    FreeList list (4096);
    auto& resource = list.resource;

    void* a = resource.allocate (100, 8);
    void* b = resource.allocate (100, 8);
    resource.deallocate (a, 100, 8);
    EXPECT_EQ (resource.allocate (100, 8), a);
    resource.deallocate (a, 100, 8);
    resource.deallocate (b, 100, 8);
}

/** Fills the free bytes behind the blocks handed out so far with one block
    that is taken whole, so only freed blocks remain free. */
void* fillTail (free_list_resource& resource)
{
    return resource.allocate (resource.free_bytes() - header - 8, 8);
}

TEST (FreeListResource, MergesAdjacentFreeBlocksThatAreEachTooSmall)
{
    FreeList list (1024);
    auto& resource = list.resource;

    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back (resource.allocate (64, 8));
    // A block in use behind them, and the rest of the buffer taken.
    const std::vector<void*> kept { resource.allocate (64, 8), fillTail (resource) };

    // Freed in address order, so the list holds them from the highest down.
    for (void* p : blocks)
        resource.deallocate (p, 64, 8);
    ASSERT_EQ (resource.free_bytes(), 3 * (64 + header));

    // Short of every free byte: a request needs room for a header to spare.
    void* merged = resource.allocate (200, 8);
    EXPECT_EQ (merged, blocks.front());
    EXPECT_EQ (resource.free_bytes(), 0u);

    EXPECT_EQ (resource.blocks_in_use(), 1u + kept.size());
}

TEST (FreeListResource, MergesFreeBlocksIntoTheLastBlockOfTheBuffer)
{
    FreeList list (1024);
    auto& resource = list.resource;

    void* guard = resource.allocate (64, 8);
    void* a = resource.allocate (64, 8);
    void* b = resource.allocate (64, 8);
    const std::size_t restOfBuffer = resource.free_bytes() - header;
    resource.deallocate (a, 64, 8);
    resource.deallocate (b, 64, 8);

    // Larger than the rest of the buffer, so only a, b and the rest together fit.
    const std::size_t bytes = restOfBuffer + 64;
    void* p = resource.allocate (bytes, 8);
    EXPECT_EQ (p, a);
    resource.deallocate (p, bytes, 8);
    resource.deallocate (guard, 64, 8);
    EXPECT_EQ (resource.free_bytes(), 1024u);
}

TEST (FreeListResource, TakesTheBestFitOfTheMergedBlocks)
{
    FreeList list (2048);
    auto& resource = list.resource;

    std::vector<void*> wide, narrow, kept;
    for (int i = 0; i < 3; ++i)
        wide.push_back (resource.allocate (64, 8));
    kept.push_back (resource.allocate (8, 8));
    for (int i = 0; i < 2; ++i)
        narrow.push_back (resource.allocate (64, 8));
    kept.push_back (resource.allocate (8, 8));
    kept.push_back (fillTail (resource));

    for (void* p : wide)
        resource.deallocate (p, 64, 8);
    for (void* p : narrow)
        resource.deallocate (p, 64, 8);

    // Both merged runs fit; the narrow one, later in the buffer, fits best.
    EXPECT_EQ (resource.allocate (130, 8), narrow.front());
    // The wide run is the only one left that fits.
    EXPECT_EQ (resource.allocate (130, 8), wide.front());
}

TEST (FreeListResource, AlignsInsideALargerBlockAndTakesTheWholeBlockBack)
{
    for (const std::size_t alignment : { 8u, 16u, 32u, 64u, 128u })
    {
        SCOPED_TRACE (alignment);
        FreeList list (4096);
        auto& resource = list.resource;

        // The block in front puts the next data address 8 bytes past a
        // 256-byte boundary, off every alignment above 8.
        void* front = resource.allocate (bufferAlignment - 2 * header - 8, 8);
        void* aligned = resource.allocate (40, alignment);
        void* behind = resource.allocate (8, 8);
        ASSERT_EQ (address (front), address (list.start) + header);

        EXPECT_EQ (address (aligned) % alignment, 0u);
        std::memset (front, 0x11, bufferAlignment - 2 * header - 8);
        std::memset (behind, 0x22, 8);
        std::memset (aligned, 0x33, 40);
        EXPECT_EQ (static_cast<std::uint8_t*> (front)[bufferAlignment - 2 * header - 9], 0x11);
        EXPECT_EQ (static_cast<std::uint8_t*> (behind)[0], 0x22);

        resource.deallocate (aligned, 40, alignment);
        resource.deallocate (front, 8, 8);
        resource.deallocate (behind, 8, 8);
        EXPECT_EQ (resource.free_bytes(), 4096u);
        EXPECT_EQ (resource.blocks_in_use(), 0u);

        // Everything merges back into one block that spans the buffer.
        void* all = resource.allocate (4096 - 2 * header, 8);
        EXPECT_EQ (all, front);
        resource.deallocate (all, 0, 8);
    }
}

TEST (FreeListResource, KeepsLiveBlocksApartThroughMixedSizesAndAlignments)
{
    FreeList list (1 << 16);
    auto& resource = list.resource;
    std::mt19937 random (7);

    struct Live
    {
        std::size_t bytes;
        std::size_t alignment;
        std::uint8_t fill;
    };
    std::map<std::byte*, Live> live;
    const std::size_t alignments[] = { 1, 4, 8, 16, 32, 64 };

    const auto intact = [] (std::byte* p, const Live& l)
    { return std::all_of (p, p + l.bytes, [&] (std::byte b) { return b == std::byte { l.fill }; }); };

    for (int step = 0; step < 4000; ++step)
    {
        const bool allocate = live.empty() || random() % 5 < 3;
        if (allocate)
        {
            const Live l { 1 + random() % 700, alignments[random() % 6], static_cast<std::uint8_t> (random()) };
            std::byte* p;
            try
            {
                p = static_cast<std::byte*> (resource.allocate (l.bytes, l.alignment));
            }
            catch (const std::bad_alloc&)
            {
                continue;
            }
            ASSERT_EQ (address (p) % l.alignment, 0u);
            std::memset (p, l.fill, l.bytes);
            live.emplace (p, l);
        }
        else
        {
            auto it = std::next (live.begin(), static_cast<long> (random() % live.size()));
            ASSERT_TRUE (intact (it->first, it->second));
            resource.deallocate (it->first, it->second.bytes, it->second.alignment);
            live.erase (it);
        }
    }

    for (const auto& [p, l] : live)
    {
        ASSERT_TRUE (intact (p, l));
        resource.deallocate (p, l.bytes, l.alignment);
    }
    EXPECT_EQ (resource.free_bytes(), std::size_t { 1 << 16 });
    EXPECT_EQ (resource.blocks_in_use(), 0u);
}
} // namespace
