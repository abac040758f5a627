/*
 * Checks that repeated signals merge into one, which a single later wait uses up, and that a
 * signal wakes another thread.
 */
#include "foundation/wake_event.h"

#include "tests/foundation/pool_jobs.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
using namespace std::chrono_literals;

TEST (WakeEvent, KeepsOneSignalForTheNextWait)
{
    tolvin::WakeEvent event;
    event.signal();
    event.signal();
    event.signal();

    EXPECT_TRUE (event.wait (0ns));
    EXPECT_FALSE (event.wait (0ns));
    EXPECT_FALSE (event.wait (1ms));
}

TEST (WakeEvent, WakesAWaitingThread)
{
    tolvin::WakeEvent event;
    auto woken = std::async (std::launch::async, [&] { return event.wait (tolvin::test::generousTimeout); });

    // May come before the other thread waits; the signal is kept, so the wait succeeds either way.
    event.signal();
    ASSERT_EQ (woken.wait_for (tolvin::test::generousTimeout), std::future_status::ready);
    EXPECT_TRUE (woken.get());
}
} // namespace
