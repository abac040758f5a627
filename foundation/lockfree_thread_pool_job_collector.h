#pragma once

#include "foundation/lockfree_thread_pool.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tolvin
{
/** Holds shared jobs and lets go of those that nobody else holds once no pool
    lists them: at once when the pool retires such a job, otherwise on the
    timer, which the owner starts (message thread). A job that only the
    collector still holds while a pool lists it is asked to exit. The collector
    stays the listener of its jobs, so destroying it waits until none of them
    is listed. */
class LockfreeThreadPoolJobCollector final : public LockfreeThreadPool::Job::Listener, public juce::Timer
{
public:
    LockfreeThreadPoolJobCollector() = default;

    /** Stops the timer, asks every held job to exit, waits until none is
        listed by a pool, then drops the collector's references. Message thread. */
    ~LockfreeThreadPoolJobCollector() override;

    /** Holds a reference to the job and becomes its listener; do this before
        the job is added to a pool. A job already held is held once. Any thread. */
    void registerJob (std::shared_ptr<LockfreeThreadPool::Job> job);

    /** Notes that a pool lists the job. */
    void jobAdded (LockfreeThreadPool::Job& job) override;

    /** Notes that no pool lists the job, and lets it go when nobody else holds it. */
    void jobFinished (LockfreeThreadPool::Job& job) override;

private:
    struct Entry
    {
        std::shared_ptr<LockfreeThreadPool::Job> job;
        /** Between jobAdded and jobFinished. */
        bool listed = false;
    };

    void timerCallback() override;

    std::mutex lock;
    std::vector<Entry> entries;
    int releasesUnderway = 0;

    JUCE_DECLARE_NON_COPYABLE (LockfreeThreadPoolJobCollector)
};
} // namespace tolvin
