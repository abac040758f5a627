#include "foundation/unsynchronized_pool_resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
using tolvin::pmr::unsynchronized_pool_resource;

const std::pmr::pool_options arenaOptions { 32768, 16384 };

/** An upstream that serves from the heap, records every request and fails
    the test when a block comes back with other sizes than it went out with. */
struct RecordingUpstream final : std::pmr::memory_resource
{
    struct Request
    {
        std::size_t bytes;
        std::size_t alignment;
        bool operator== (const Request&) const = default;
    };

    ~RecordingUpstream() override { EXPECT_TRUE (live.empty()) << live.size() << " blocks never came back"; }

    void* do_allocate (std::size_t bytes, std::size_t alignment) override
    {
        void* p = ::operator new (bytes, std::align_val_t { alignment });
        requests.push_back ({ bytes, alignment });
        live[p] = { bytes, alignment };
        return p;
    }

    void do_deallocate (void* p, std::size_t bytes, std::size_t alignment) override
    {
        const auto found = live.find (p);
        if (found == live.end())
            ADD_FAILURE() << "returned a block it never had";
        else
        {
            EXPECT_EQ (found->second, (Request { bytes, alignment }));
            live.erase (found);
        }
        ::operator delete (p, bytes, std::align_val_t { alignment });
    }

    bool do_is_equal (const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    /** The requests so far that were not for the pool's own bookkeeping. */
    std::vector<Request> chunkRequests (std::size_t from = 0) const
    {
        return { requests.begin() + static_cast<long> (from), requests.end() };
    }

    std::vector<Request> requests;
    std::map<void*, Request> live;
};

std::uintptr_t address (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

TEST (UnsynchronizedPoolResource, CapsItsOptionsToWhatThirtyTwoBitRecordsHold)
{
    struct Case
    {
        std::pmr::pool_options given;
        std::pmr::pool_options kept;
    };
    const Case cases[] = {
        { arenaOptions, arenaOptions },
        { { 1u << 20, 1u << 20 }, { 4095, 1u << 20 } },
        { { SIZE_MAX, SIZE_MAX }, { 1, 4294967295u } },
    };
    for (const Case& c : cases)
    {
        const auto kept = unsynchronized_pool_resource (c.given).options();
        EXPECT_EQ (kept.max_blocks_per_chunk, c.kept.max_blocks_per_chunk);
        EXPECT_EQ (kept.largest_required_pool_block, c.kept.largest_required_pool_block);
    }

    EXPECT_THROW (unsynchronized_pool_resource ({ 16, 0 }), std::invalid_argument);
    EXPECT_EQ (unsynchronized_pool_resource (arenaOptions).upstream_resource(), tolvin::pmr::get_default_resource());
}

TEST (UnsynchronizedPoolResource, ServesEachRequestFromTheSmallestPoolThatHoldsIt)
{
    // A freed block goes to the next request of its pool and no other.
    struct Case
    {
        std::size_t bytes;
        std::size_t samePool;
        std::size_t otherPool;
    };
    const Case cases[] = { { 1, 8, 9 }, { 8, 3, 16 }, { 9, 16, 8 }, { 100, 128, 64 }, { 16384, 9000, 8192 } };

    RecordingUpstream upstream;
    unsynchronized_pool_resource pool (arenaOptions, &upstream);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        void* p = pool.allocate (c.bytes, 8);
        pool.deallocate (p, c.bytes, 8);
        void* other = pool.allocate (c.otherPool, 8);
        EXPECT_NE (other, p);
        void* same = pool.allocate (c.samePool, 8);
        EXPECT_EQ (same, p);
        pool.deallocate (same, c.samePool, 8);
        pool.deallocate (other, c.otherPool, 8);
    }
}

TEST (UnsynchronizedPoolResource, GrowsEachPoolsChunksGeometricallyWithinTheirBounds)
{
    struct Case
    {
        std::pmr::pool_options options;
        std::size_t blockSize;
        std::vector<std::size_t> chunkBlocks;
    };
    const Case cases[] = {
        { arenaOptions, 8, { 512, 1024, 2048 } },
        { arenaOptions, 1024, { 32, 64 } },
        { arenaOptions, 16384, { 2, 4, 8 } },
        { { 600, 16384 }, 8, { 512, 600, 600 } },
        { { 3, 64 }, 8, { 3, 3 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.blockSize << " bytes, " << c.options.max_blocks_per_chunk << " at most");
        RecordingUpstream upstream;
        unsynchronized_pool_resource pool (c.options, &upstream);

        for (const std::size_t blocks : c.chunkBlocks)
        {
            // The first block of a new chunk starts the upstream block.
            void* first = pool.allocate (c.blockSize, 8);
            const auto chunk = upstream.live.find (first);
            ASSERT_NE (chunk, upstream.live.end());
            EXPECT_EQ (chunk->second, (RecordingUpstream::Request { blocks * c.blockSize, 8 }));

            for (std::size_t i = 1; i < blocks; ++i)
                ASSERT_EQ (address (pool.allocate (c.blockSize, 8)), address (first) + i * c.blockSize);
        }
    }
}

TEST (UnsynchronizedPoolResource, SendsLargeAndOverAlignedRequestsUpstreamBehindAHeader)
{
    struct Case
    {
        std::size_t bytes;
        std::size_t alignment;
        RecordingUpstream::Request upstream;
    };
    const Case cases[] = {
        { 16385, 8, { 16385 + 32, 8 } }, { 16385, 1, { 16385 + 32, 8 } }, { 16, 16, { 16 + 32, 16 } },
        { 1, 32, { 1 + 32, 32 } },       { 100, 64, { 100 + 64, 64 } },   { 40000, 128, { 40000 + 128, 128 } },
    };

    RecordingUpstream upstream;
    unsynchronized_pool_resource pool (arenaOptions, &upstream);
    std::vector<void*> blocks;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bytes << " bytes at " << c.alignment);
        void* p = pool.allocate (c.bytes, c.alignment);
        blocks.push_back (p);
        EXPECT_EQ (address (p) % c.alignment, 0u);
        ASSERT_EQ (upstream.requests.back(), c.upstream);
        ASSERT_EQ (upstream.live.count (static_cast<std::byte*> (p) - (c.upstream.bytes - c.bytes)), 1u);
        // The header stays clear of the data: a full write leaves it intact.
        std::memset (p, 0xee, c.bytes);
    }

    // Unlinking from the middle, the head and the tail of the list keeps the rest
    // for the destructor, which returns each once with its own sizes.
    for (const std::size_t i : { 2u, 5u, 0u })
        pool.deallocate (blocks[i], cases[i].bytes, cases[i].alignment);
    EXPECT_EQ (upstream.live.size(), std::size (cases) - 3);
}

TEST (UnsynchronizedPoolResource, RefusesEmptyAndOversizedRequestsBeforeAskingUpstream)
{
    RecordingUpstream upstream;
    unsynchronized_pool_resource pool (arenaOptions, &upstream);

    for (const std::size_t bytes : { std::size_t { 0 }, tolvin::pmr::size_limit, tolvin::pmr::size_limit + 1 })
    {
        SCOPED_TRACE (bytes);
        EXPECT_THROW ((void)pool.allocate (bytes, 8), std::bad_alloc);
        EXPECT_THROW ((void)pool.allocate (bytes, 16), std::bad_alloc);
    }
    EXPECT_TRUE (upstream.requests.empty());
}

TEST (UnsynchronizedPoolResource, FailsLoudlyForAPooledSizeThatNoPoolHolds)
{
    // Pools double from 8 bytes, so 100 pools up to 64 and a 100-byte request finds none.
    unsynchronized_pool_resource pool ({ 16, 100 });
    const auto failure = [] (auto&& call) -> std::string
    {
        try
        {
            call();
        }
        catch (const std::logic_error& e)
        {
            return e.what();
        }
        return {};
    };

    EXPECT_EQ (failure ([&] { (void)pool.allocate (100, 8); }),
               "unsynchronized_pool_resource can't find appropriate pool");
    void* p = pool.allocate (64, 8);
    EXPECT_EQ (failure ([&] { pool.deallocate (p, 100, 8); }),
               "unsynchronized_pool_resource can't find appropriate pool");
    pool.deallocate (p, 64, 8);
}

TEST (UnsynchronizedPoolResource, EqualsOnlyItself)
{
    unsynchronized_pool_resource a (arenaOptions), b (arenaOptions);
    EXPECT_TRUE (a.is_equal (a));
    EXPECT_FALSE (a.is_equal (b));
    EXPECT_FALSE (a.is_equal (*tolvin::pmr::get_default_resource()));
}
} // namespace
