/*
 * Runs the executor with a tiny cache that turns an int into a shared int and counts its loads.
 * The load count, together with pointer equality, tells an answer from an entry apart from a fresh
 * load. The static cache functions reach the running test through a global pointer set by the
 * fixture, and a gate can hold loads so that two of them overlap.
 */
#include "foundation/resource_cache_executor.h"
#include "tests/foundation/pool_jobs.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using tolvin::test::Gate;

/** What the test cache does, shared with the test: loads counted, and held
    at a gate while one is set. */
struct LoadControl
{
    std::atomic<int> loads { 0 };
    std::atomic<int> waiting { 0 };
    std::shared_ptr<Gate> gate;
};

// Must point to a live LoadControl whenever load runs, because load uses it unchecked.
LoadControl* control = nullptr;

/** Loads a number into a shared value; negative numbers fail. An entry is
    releasable once only the cache holds it. */
struct CountingCache
{
    using Request = int;
    using Value = std::shared_ptr<int>;

    // Request 3 gives 23757. A negative request wraps to a large unsigned number, and as the
    // factor is odd, different requests still get different keys.
    static std::uint64_t getKey (int request) noexcept { return static_cast<std::uint64_t> (request) * 7919u; }

    static std::optional<Value> load (int request)
    {
        ++control->loads;
        if (control->gate != nullptr)
        {
            // Raised before the wait, so the test can see that a load has reached the gate.
            ++control->waiting;
            control->gate->wait();
        }
        if (request < 0)
            return std::nullopt;
        return std::make_shared<int> (request);
    }

    // A count of 1 is the cache's own reference; a copy held by a test makes it 2 and keeps the
    // entry.
    static bool isReleasable (const Value& value) noexcept { return value.use_count() < 2; }
};

struct ResourceCacheExecutorTest : testing::Test
{
    // The executor member is built before this body runs and destroyed after the destructor body,
    // so control is null at both moments and no load may happen then.
    ResourceCacheExecutorTest() { control = &loadControl; }
    ~ResourceCacheExecutorTest() override { control = nullptr; }

    LoadControl loadControl;
    tolvin::ResourceCacheExecutor<CountingCache> executor;
};

TEST_F (ResourceCacheExecutorTest, LoadsOnceAndAnswersFromTheEntryAfterwards)
{
    const auto first = executor.get (3);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (*first, 3);
    EXPECT_EQ (executor.get (3), first);
    EXPECT_EQ (loadControl.loads, 1);
    EXPECT_EQ (executor.getNumEntries(), 1u);
}

TEST_F (ResourceCacheExecutorTest, FailedLoadIsNotRememberedAndLoadsAgain)
{
    EXPECT_EQ (executor.get (-1), nullptr);
    EXPECT_EQ (executor.get (-1), nullptr);
    EXPECT_EQ (loadControl.loads, 2);
    EXPECT_EQ (executor.getNumEntries(), 0u);
}

TEST_F (ResourceCacheExecutorTest, TwoThreadsLoadingTheSameRequestBothReceiveTheFirstInsertion)
{
    loadControl.gate = std::make_shared<Gate>();
    std::shared_ptr<int> a, b;
    std::thread first ([&] { a = executor.get (4); });
    std::thread second ([&] { b = executor.get (4); });

    // Both load outside the mutex at the same time.
    while (loadControl.waiting < 2)
        std::this_thread::yield();
    // Opened only once both threads are inside load, so neither can find the other's entry
    // beforehand and skip its own load.
    loadControl.gate->open();
    first.join();
    second.join();

    EXPECT_EQ (loadControl.loads, 2);
    ASSERT_NE (a, nullptr);
    // Each load made its own int, so equal pointers mean that one of the two was dropped in favour
    // of the inserted one.
    EXPECT_EQ (a, b);
    EXPECT_EQ (executor.getNumEntries(), 1u);
}

TEST_F (ResourceCacheExecutorTest, TimerReleasesEntriesThatOnlyTheCacheHolds)
{
    auto held = executor.get (1);
    // The result is dropped at once, leaving the cache as the only holder of 2, while held keeps 1
    // alive.
    executor.get (2);

    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return executor.getNumEntries() == 1; }));
    EXPECT_EQ (executor.get (1), held);

    held.reset();
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return executor.getNumEntries() == 0; }));
    // Still the two loads from the start: the later request for 1 was answered from its entry.
    EXPECT_EQ (loadControl.loads, 2);
}
} // namespace
