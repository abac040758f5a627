#include "foundation/spin_guarded_ring.h"

#include <gtest/gtest.h>

namespace
{
TEST (SpinGuardedRing, HoldsOneItemLessThanItsSlotsInOrderAcrossWrapArounds)
{
    using Ring = tolvin::SpinGuardedRing<int, 5>;
    Ring ring;
    Ring::DrainBuffer out {};
    int next = 0;

    // Uneven fills move the indices through every slot.
    for (const int fill : { 4, 3, 4, 1, 4 })
    {
        SCOPED_TRACE (fill);
        const int first = next;
        for (int i = 0; i < fill; ++i)
            ASSERT_TRUE (ring.tryPush (next++));

        if (fill == static_cast<int> (Ring::capacity))
        {
            EXPECT_FALSE (ring.tryPush (-1));
        }

        ASSERT_EQ (ring.drain (out), static_cast<std::size_t> (fill));
        for (int i = 0; i < fill; ++i)
            EXPECT_EQ (out[static_cast<std::size_t> (i)], first + i);
        EXPECT_EQ (ring.drain (out), 0u);
    }
}
} // namespace
