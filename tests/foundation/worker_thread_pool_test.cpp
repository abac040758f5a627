/*
 * Checks the order, removal, counting and failure handling of jobs in a thread pool. Gates make
 * the timing certain: a job opens one gate when it runs and waits at another, so the test knows
 * that the worker is busy and that later jobs stay queued until it lets go. Several tests wait for
 * the job count to fall to zero before they read results. What a job uses is declared ahead of the
 * pool, so that it is destroyed after it.
 */
#include "foundation/worker_thread_pool.h"

#include "foundation/logging.h"
#include "tests/foundation/pool_jobs.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace
{
using tolvin::LockfreeThreadPool;
using tolvin::WorkerThreadPool;
using tolvin::test::Gate;
using tolvin::test::HeldJob;
using tolvin::test::waitUntil;
using Job = LockfreeThreadPool::Job;
using TryAddResult = LockfreeThreadPool::TryAddResult;

/** A one-thread pool whose only worker is held by a callable until released,
    so that what is added afterwards stays queued. */
struct HeldPool
{
    // Returns only once the worker is inside the callable; otherwise it might still be free and
    // take a job meant to stay queued.
    HeldPool()
    {
        pool.addJob (
            [this]
            {
                held.open();
                release.wait();
            });
        EXPECT_TRUE (held.wait());
    }

    // Must come before the pool member is destroyed, since that waits for the callable still held
    // at the gate.
    ~HeldPool() { release.open(); }

    Gate held;
    Gate release;
    // Declared last and so destroyed first, while the gates that its callable uses still exist.
    WorkerThreadPool pool { 1 };
};

TEST (WorkerThreadPool, RunsCallablesAndCountsThemUntilRetired)
{
    std::atomic<int> ran { 0 };
    HeldPool held;
    for (int i = 0; i < 3; ++i)
        held.pool.addJob ([&] { ++ran; });

    // The three added here and the one holding the worker.
    EXPECT_EQ (held.pool.getNumJobs(), 4);
    held.release.open();
    EXPECT_TRUE (waitUntil ([&] { return held.pool.getNumJobs() == 0; }));
    EXPECT_EQ (ran, 3);
}

TEST (WorkerThreadPool, RemovesQueuedCallablesByKeyOnly)
{
    std::mutex lock;
    std::vector<const char*> ran;
    const auto record = [&] (const char* name)
    {
        return [&, name]
        {
            const std::scoped_lock guard (lock);
            ran.push_back (name);
        };
    };
    HeldPool held;

    held.pool.addJob (record ("seven a"), 7);
    held.pool.addJob (record ("seven b"), 7);
    held.pool.addJob (record ("zero"), 0);
    held.pool.addJob (record ("unkeyed"));

    // Removing key 7 takes both callables that carry it. An explicit key of 0 isn't the same as no
    // key, so the unkeyed callable stays. A key that nothing carries also counts as success.
    EXPECT_TRUE (held.pool.removeJobs (7, 0));
    EXPECT_TRUE (held.pool.removeJobs (0, 0));
    EXPECT_TRUE (held.pool.removeJobs (99, 0));

    held.release.open();
    ASSERT_TRUE (waitUntil ([&] { return held.pool.getNumJobs() == 0; }));
    EXPECT_EQ (ran, (std::vector<const char*> { "unkeyed" }));
}

TEST (WorkerThreadPool, RemovingByKeyWaitsForARunningCallableWithinTheTimeOut)
{
    Gate started;
    Gate release;
    WorkerThreadPool pool (1);
    pool.addJob (
        [&]
        {
            started.open();
            release.wait();
        },
        5);
    ASSERT_TRUE (started.wait());

    // The callable is already running and a time-out of 0 doesn't wait for it.
    EXPECT_FALSE (pool.removeJobs (5, 0));

    // Waits without limit on another thread, since this one still has to open the gate. The
    // release may come before or after the removal starts; both end in success.
    auto removed = std::async (std::launch::async, [&] { return pool.removeJobs (5, -1); });
    release.open();
    EXPECT_TRUE (removed.get());
    EXPECT_EQ (pool.getNumJobs(), 0);
}

TEST (WorkerThreadPool, RunsCallablesWithAPriorityFirstSmallerFirst)
{
    tolvin::test::CountingListener listener;
    tolvin::test::FunctionJob probe ([] (tolvin::test::FunctionJob&) { return false; });
    probe.setListener (&listener);

    std::mutex lock;
    std::vector<std::string> order;
    const auto record = [&] (std::string name)
    {
        return [&, name]
        {
            const std::scoped_lock guard (lock);
            order.push_back (name);
        };
    };
    HeldPool held;

    // Added first but runs last, since callables with a priority go ahead of those without.
    held.pool.addJob (record ("none"));
    held.pool.addJob (record ("3"), std::nullopt, 3);
    held.pool.addJob (record ("1"), std::nullopt, 1);
    held.pool.addJob (record ("2"), std::nullopt, 2);

    // Commands are handled in order, so once the probe is listed so are the
    // callables, all before the worker frees.
    held.pool.addJob (probe);
    ASSERT_TRUE (waitUntil ([&] { return listener.addedCount (probe) == 1; }));
    held.release.open();
    ASSERT_TRUE (waitUntil ([&] { return held.pool.getNumJobs() == 0; }));
    EXPECT_EQ (order, (std::vector<std::string> { "1", "2", "3", "none" }));
}

// The state a job is in when the operation under test adds it.
enum class Start
{
    fresh,
    queued,
    running,
    retired
};

TEST (WorkerThreadPool, AddsJobsAccordingToTheirState)
{
    struct AddCase
    {
        const char* name;
        Start start;
        // What addJob returns: the state the job is in after the call.
        std::uint32_t added;
        TryAddResult tried;
        Job::State stateAfter;
        // Counts the run made during preparation too, hence 2 for the retired job, which can be
        // added and run again.
        int runsInAll;
    };

    const AddCase cases[] = {
        { "new", Start::fresh, Job::stateQueued, TryAddResult::queued, Job::stateQueued, 1 },
        { "queued", Start::queued, Job::stateQueued, TryAddResult::alreadyQueuedOrRunning, Job::stateQueued, 1 },
        { "running", Start::running, Job::stateRunning, TryAddResult::alreadyQueuedOrRunning, Job::stateRunning, 1 },
        { "retired", Start::retired, Job::stateQueued, TryAddResult::queued, Job::stateQueued, 2 },
    };

    using Operation = std::function<void (WorkerThreadPool&, Job&, const AddCase&)>;
    // Each way of adding meets each starting state with jobs and a pool of its own.
    const Operation operations[] = {
        [] (WorkerThreadPool& pool, Job& job, const AddCase& c) { EXPECT_EQ (pool.addJob (job), c.added) << "addJob"; },
        [] (WorkerThreadPool& pool, Job& job, const AddCase& c)
        {
            // One attempt may meet the commander holding the ring, on a busy machine
            // above all: that answer is the caller's to retry, not this case's outcome.
            auto tried = pool.tryAddJob (job);
            while (tried == TryAddResult::ringFullOrBusy)
            {
                std::this_thread::yield();
                tried = pool.tryAddJob (job);
            }
            EXPECT_EQ (tried, c.tried) << "tryAddJob";
        },
    };

    for (const auto& c : cases)
    {
        for (const auto& operation : operations)
        {
            SCOPED_TRACE (c.name);
            HeldJob blocker;
            HeldJob job;
            WorkerThreadPool pool (1);

            if (c.start == Start::retired)
            {
                // Opened in advance so that this first run can end and the job retire.
                job.released.open();
                pool.addJob (job);
                ASSERT_TRUE (waitUntil ([&] { return job.getState() == Job::stateRetired; }));
            }

            // The one worker is held by the job itself or by the blocker, so
            // that a job queued by the operation stays queued.
            if (c.start == Start::running)
            {
                pool.addJob (job);
                ASSERT_TRUE (job.started.wait());
            }
            else
            {
                pool.addJob (blocker);
                ASSERT_TRUE (blocker.started.wait());
            }

            if (c.start == Start::queued)
                pool.addJob (job);

            operation (pool, job, c);
            EXPECT_EQ (job.getState(), c.stateAfter);

            // The job may still be queued behind the blocker, so both gates have to open before
            // the pool can empty.
            blocker.released.open();
            job.released.open();
            EXPECT_TRUE (waitUntil ([&] { return pool.getNumJobs() == 0; }));
            EXPECT_EQ (job.getRuns(), c.runsInAll);
        }
    }
}

TEST (WorkerThreadPool, HasAsManyWorkersAsThreadsAndAtLeastOne)
{
    const struct
    {
        int threads;
        int workers;
    } cases[] = { { 0, 1 }, { 1, 1 }, { 3, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.threads);
        std::vector<std::unique_ptr<HeldJob>> jobs;
        WorkerThreadPool pool (c.threads);
        // One job more than workers: with 3 workers, 4 jobs are added and the fourth must not
        // start until another ends.
        for (int i = 0; i <= c.workers; ++i)
        {
            // Held by pointer because the pool is given a reference, which must stay valid while
            // the vector grows.
            jobs.push_back (std::make_unique<HeldJob>());
            pool.addJob (*jobs.back());
        }

        const auto started = [&]
        { return std::count_if (jobs.begin(), jobs.end(), [] (const auto& job) { return job->started.isOpen(); }); };

        // Once the expected number runs, a short wait would reveal any other
        // worker; it never makes a correct pool fail.
        EXPECT_TRUE (waitUntil ([&] { return started() == c.workers; }));
        tolvin::test::pumpMessagesFor (std::chrono::milliseconds (30));
        EXPECT_EQ (started(), c.workers);

        for (auto& job : jobs)
            job->released.open();
        EXPECT_TRUE (waitUntil ([&] { return pool.getNumJobs() == 0; }));
    }
}

TEST (WorkerThreadPool, LogsAFailingCallableAndCarriesOn)
{
    // An empty std::function throws std::bad_function_call when called. The text of that exception
    // depends on the standard library, so it is asked for rather than written out.
    const struct
    {
        const char* name;
        std::function<WorkerThreadPool::Callable()> make;
        std::string expectedLine;
    } cases[] = {
        { "throwing", [] { return WorkerThreadPool::Callable ([] { throw std::logic_error ("no such file"); }); },
          "ThreadPoolJob: Exception: no such file" },
        { "empty", [] { return WorkerThreadPool::Callable(); },
          std::string ("ThreadPoolJob: Exception: ") + std::bad_function_call().what() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const tolvin::test::LogCapture log (tolvin::getGeneralLogger());
        std::atomic<bool> nextRan { false };
        WorkerThreadPool pool (1);

        pool.addJob (c.make());
        // Has only the one worker to run on, so it shows that the pool still works after the
        // exception.
        pool.addJob ([&] { nextRan = true; });

        EXPECT_TRUE (waitUntil ([&] { return pool.getNumJobs() == 0; }));
        EXPECT_TRUE (nextRan);
        EXPECT_TRUE (tolvin::test::holdsWarning (log, c.expectedLine));
    }
}

TEST (WorkerThreadPool, UsesNoProcessorTimeWhileIdleAfterWork)
{
    std::atomic<int> ran { 0 };
    WorkerThreadPool pool (4);
    for (int i = 0; i < 200; ++i)
        pool.addJob ([&] { ++ran; });
    // The measurement has to start with an empty pool; the limit is 0.05 seconds of processor time
    // during one second of sleep.
    ASSERT_TRUE (waitUntil ([&] { return pool.getNumJobs() == 0; }));
    EXPECT_EQ (ran, 200);

    // Nothing is queued: a pool thread that spun or polled would show here.
    EXPECT_LT (tolvin::test::processCpuSecondsWhileSleeping (std::chrono::seconds (1)), 0.05);
}

TEST (WorkerThreadPool, DestructionLetsQueuedCallablesRun)
{
    std::atomic<int> ran { 0 };
    Gate release;
    // Outlives the block, because the pool's destructor may be waiting for this thread to open the
    // gate; it is joined only afterwards.
    std::thread releaser;

    {
        Gate held;
        WorkerThreadPool pool (1);
        pool.addJob (
            [&]
            {
                held.open();
                release.wait();
            });
        ASSERT_TRUE (held.wait());

        for (int i = 0; i < 3; ++i)
            pool.addJob ([&] { ++ran; });

        // Whether the holder lets go before or during destruction, the
        // queued callables run.
        releaser = std::thread (
            [&]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                release.open();
            });
    }
    releaser.join();

    // Read after the pool is gone: its destructor must have waited for all three.
    EXPECT_EQ (ran, 3);
}
} // namespace
