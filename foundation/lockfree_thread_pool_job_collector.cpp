/*
 * Drops the collector's reference to a shared job once no pool needs it and nobody else holds it.
 * A job enters through registerJob; the commander's jobAdded and jobFinished calls then set and
 * clear its listed flag. References leave by three paths: jobFinished, the timer and the
 * destructor, which lets go even of jobs that others hold. One mutex guards the entries, and
 * released jobs are destroyed after it is unlocked.
 */
#include "foundation/lockfree_thread_pool_job_collector.h"

#include <algorithm>
#include <thread>

namespace tolvin
{
namespace
{
    constexpr auto destructionPollInterval = std::chrono::milliseconds (2);

    // A job posted but not yet listed already reads queued, so the state covers the gap before
    // jobAdded sets the flag.
    bool isOutsideAnyPool (const LockfreeThreadPool::Job& job)
    {
        const auto state = job.getState();
        return state == LockfreeThreadPool::Job::stateNew || state == LockfreeThreadPool::Job::stateRetired;
    }
} // namespace

LockfreeThreadPoolJobCollector::~LockfreeThreadPoolJobCollector()
{
    stopTimer();

    for (;;)
    {
        std::vector<std::shared_ptr<LockfreeThreadPool::Job>> released;
        bool empty = false;
        {
            const std::scoped_lock guard (lock);
            // With A listed, B new and C queued, A and C move to the front and are asked to exit,
            // while B is released.
            const auto firstReleased =
                std::stable_partition (entries.begin(), entries.end(),
                                       [] (const Entry& e) { return e.listed || ! isOutsideAnyPool (*e.job); });

            for (auto it = entries.begin(); it != firstReleased; ++it)
                it->job->requestExit();

            for (auto it = firstReleased; it != entries.end(); ++it)
            {
                // A job that others still hold must not point at the collector.
                it->job->setListener (nullptr);
                released.push_back (std::move (it->job));
            }

            entries.erase (firstReleased, entries.end());
            // An entry taken out by jobFinished may still be on its way to deletion, so an empty
            // list alone does not end the wait.
            empty = entries.empty() && releasesUnderway == 0;
        }

        released.clear();
        if (empty)
            return;

        std::this_thread::sleep_for (destructionPollInterval);
    }
}

void LockfreeThreadPoolJobCollector::registerJob (std::shared_ptr<LockfreeThreadPool::Job> job)
{
    if (job == nullptr)
        return;

    const std::scoped_lock guard (lock);
    if (std::any_of (entries.begin(), entries.end(), [&] (const Entry& e) { return e.job == job; }))
        return;

    job->setListener (this);
    entries.push_back ({ std::move (job), false });
}

void LockfreeThreadPoolJobCollector::jobAdded (LockfreeThreadPool::Job& job)
{
    const std::scoped_lock guard (lock);
    for (auto& entry : entries)
        if (entry.job.get() == &job)
            entry.listed = true;
}

void LockfreeThreadPoolJobCollector::jobFinished (LockfreeThreadPool::Job& job)
{
    std::shared_ptr<LockfreeThreadPool::Job> released;
    {
        const std::scoped_lock guard (lock);
        const auto found =
            std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.job.get() == &job; });
        if (found == entries.end())
            return;

        found->listed = false;
        // When others still hold the job, the entry stays, now unlisted, for the timer or the
        // destructor to release.
        if (found->job.use_count() != 1)
            return;

        released = std::move (found->job);
        entries.erase (found);
        ++releasesUnderway;
    }

    // Released outside the lock; the destructor waits for it to end.
    released.reset();

    const std::scoped_lock guard (lock);
    --releasesUnderway;
}

void LockfreeThreadPoolJobCollector::timerCallback()
{
    // Declared before the guard, so it is destroyed after it and the jobs' destructors run
    // unlocked.
    std::vector<std::shared_ptr<LockfreeThreadPool::Job>> released;
    const std::scoped_lock guard (lock);

    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->job.use_count() != 1)
        {
            ++it;
        }
        else if (it->listed || ! isOutsideAnyPool (*it->job))
        {
            // Its pool retires it soon, and jobFinished lets it go then.
            it->job->requestExit();
            ++it;
        }
        else
        {
            released.push_back (std::move (it->job));
            it = entries.erase (it);
        }
    }
}
} // namespace tolvin
