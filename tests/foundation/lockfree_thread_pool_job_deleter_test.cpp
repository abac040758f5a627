/*
 * Checks that the deleter, which takes sole ownership of jobs, destroys a job once its pool has
 * retired it, and that its own destruction clears both jobs never posted and jobs still running.
 * Each job raises a flag from its destructor, so the tests can see the deletion without touching
 * the job.
 */
#include "foundation/lockfree_thread_pool_job_deleter.h"

#include "tests/foundation/pool_jobs.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using tolvin::LockfreeThreadPool;
using tolvin::LockfreeThreadPoolJobDeleter;
using tolvin::test::waitUntil;

/** Notes its own deletion. */
class WatchedJob final : public tolvin::test::HeldJob
{
public:
    explicit WatchedJob (std::atomic<bool>& deletedFlag) : deleted (deletedFlag) {}
    ~WatchedJob() override { deleted = true; }

private:
    // The destructor writes through this reference, so the flag has to outlive the job.
    std::atomic<bool>& deleted;
};

TEST (LockfreeThreadPoolJobDeleter, DeletesAJobWhenItsPoolRetiresIt)
{
    LockfreeThreadPool pool (1);
    LockfreeThreadPoolJobDeleter deleter;
    std::atomic<bool> deleted { false };

    auto owned = std::make_unique<WatchedJob> (deleted);
    // Taken before ownership moves to the deleter; it is valid only until the job's gate opens,
    // since the job may be deleted at any moment after that.
    auto& job = *owned;
    deleter.adopt (std::move (owned));
    pool.addJob (job);
    ASSERT_TRUE (job.started.wait());
    EXPECT_FALSE (deleted);

    job.released.open();
    EXPECT_TRUE (waitUntil ([&] { return deleted.load(); }));
}

TEST (LockfreeThreadPoolJobDeleter, DestructionDeletesUnpostedJobsAndWaitsForPostedOnes)
{
    LockfreeThreadPool pool (1);
    // The flags live outside the block so that they can still be read once the deleter and its
    // jobs are gone.
    std::atomic<bool> unpostedDeleted { false };
    std::atomic<bool> postedDeleted { false };
    std::thread releaser;

    {
        LockfreeThreadPoolJobDeleter deleter;
        deleter.adopt (std::make_unique<WatchedJob> (unpostedDeleted));

        auto owned = std::make_unique<WatchedJob> (postedDeleted);
        auto& posted = *owned;
        deleter.adopt (std::move (owned));
        pool.addJob (posted);
        ASSERT_TRUE (posted.started.wait());

        // The deleter asks the running job to exit and waits for its retirement.
        releaser = std::thread (
            [&posted]
            {
                posted.exitSeen.wait();
                posted.released.open();
            });
    }
    releaser.join();

    EXPECT_TRUE (unpostedDeleted);
    EXPECT_TRUE (postedDeleted);
    EXPECT_EQ (pool.getJobCount(), 0);
}
} // namespace
