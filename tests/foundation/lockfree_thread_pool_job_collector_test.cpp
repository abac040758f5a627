/*
 * Checks when the collector gives up its share of a registered pool job: on a timer tick once
 * nobody else holds it, not while an owner still does, and at its own destruction after the job
 * has ended. A weak pointer or the use count shows who still owns a job, while HeldJob's gates pin
 * down the moment when it is running and when it may stop.
 */
#include "foundation/lockfree_thread_pool_job_collector.h"

#include "tests/foundation/pool_jobs.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using tolvin::LockfreeThreadPool;
using tolvin::LockfreeThreadPoolJobCollector;
using tolvin::test::HeldJob;
using tolvin::test::waitUntil;

constexpr int tickMs = 5;

TEST (LockfreeThreadPoolJobCollector, LetsGoOfAnUnheldJobOnTheNextTick)
{
    LockfreeThreadPoolJobCollector collector;
    auto job = std::make_shared<HeldJob>();
    const std::weak_ptr<HeldJob> watch = job;
    // Moving the pointer in leaves the collector as the only owner, so the job counts as unheld
    // from the start.
    collector.registerJob (std::move (job));

    EXPECT_FALSE (watch.expired());
    collector.startTimer (tickMs);
    EXPECT_TRUE (waitUntil ([&] { return watch.expired(); }));
}

TEST (LockfreeThreadPoolJobCollector, KeepsAJobItsOwnerHoldsAfterItsRetirement)
{
    LockfreeThreadPool pool (1);
    LockfreeThreadPoolJobCollector collector;
    auto job = std::make_shared<HeldJob>();
    collector.registerJob (job);
    collector.startTimer (tickMs);

    pool.addJob (*job);
    ASSERT_TRUE (job->started.wait());
    job->released.open();
    ASSERT_TRUE (waitUntil ([&] { return job->getState() == LockfreeThreadPool::Job::stateRetired; }));

    tolvin::test::pumpMessagesFor (std::chrono::milliseconds (10 * tickMs));
    // The two owners are this test's pointer and the collector. Ten tick periods, 10 * 5 = 50 ms,
    // have passed without the collector dropping a retired job that is still held.
    EXPECT_EQ (job.use_count(), 2);
    EXPECT_EQ (job->getListener(), &collector);
}

TEST (LockfreeThreadPoolJobCollector, AsksAnUnheldListedJobToExitAndLetsGoOnceRetired)
{
    LockfreeThreadPool pool (1);
    LockfreeThreadPoolJobCollector collector;
    auto job = std::make_shared<HeldJob>();
    const std::weak_ptr<HeldJob> watch = job;
    collector.registerJob (job);
    pool.addJob (*job);
    ASSERT_TRUE (job->started.wait());

    // Once the pointer is reset, only the collector's share keeps this reference valid, so it must
    // not be used after the gate opens.
    auto& running = *job;
    job.reset();
    collector.startTimer (tickMs);

    // Running jobs are not waited for on the message thread: the tick only
    // asks, and the retirement lets go.
    ASSERT_TRUE (waitUntil ([&] { return running.exitSeen.isOpen(); }));
    EXPECT_FALSE (watch.expired());
    running.released.open();
    EXPECT_TRUE (waitUntil ([&] { return watch.expired(); }));
}

TEST (LockfreeThreadPoolJobCollector, DestructionWaitsForListedJobsAndDetachesThoseStillHeld)
{
    LockfreeThreadPool pool (1);
    auto job = std::make_shared<HeldJob>();
    // Declared outside the block because the collector's destructor blocks until the job ends:
    // another thread has to open the gate, and it can be joined only afterwards.
    std::thread releaser;

    {
        LockfreeThreadPoolJobCollector collector;
        collector.registerJob (job);
        pool.addJob (*job);
        ASSERT_TRUE (job->started.wait());

        releaser = std::thread (
            [&job]
            {
                job->exitSeen.wait();
                job->released.open();
            });
    }
    releaser.join();

    EXPECT_EQ (job->getState(), LockfreeThreadPool::Job::stateRetired);
    EXPECT_EQ (job->getListener(), nullptr);
    EXPECT_EQ (job.use_count(), 1);
}
} // namespace
