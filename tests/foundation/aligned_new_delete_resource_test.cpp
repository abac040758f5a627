/*
 * Runs a global-heap memory resource through the std::pmr interface. One test allocates and frees
 * 3 bytes at alignments from 1 to 4096 while counting heap calls; the other pins its identity as
 * the default resource.
 */
#include "foundation/aligned_new_delete_resource.h"
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using tolvin::pmr::aligned_new_delete_resource;

TEST (AlignedNewDeleteResource, ServesEveryAlignmentFromTheGlobalHeap)
{
    std::pmr::memory_resource& resource = aligned_new_delete_resource::instance();
    for (const std::size_t alignment : { 1u, 8u, 16u, 32u, 64u, 4096u })
    {
        SCOPED_TRACE (alignment);
        // Made anew in each pass, so the expected count of 1 belongs to this alignment and does
        // not add up over the loop.
        const tolvin::test::ScopedRealtimeCallCounter counter;
        void* p = resource.allocate (3, alignment);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % alignment, 0u);
        EXPECT_EQ (counter.getAllocationCount(), 1u);
        resource.deallocate (p, 3, alignment);
    }
}

TEST (AlignedNewDeleteResource, IsTheDefaultAndEqualsOnlyItself)
{
    std::pmr::memory_resource* resource = tolvin::pmr::get_default_resource();
    EXPECT_EQ (resource, &aligned_new_delete_resource::instance());
    EXPECT_TRUE (resource->is_equal (aligned_new_delete_resource::instance()));
    EXPECT_FALSE (resource->is_equal (*std::pmr::new_delete_resource()));
}
} // namespace
