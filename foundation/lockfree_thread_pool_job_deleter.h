#pragma once

#include "foundation/lockfree_thread_pool.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tolvin
{
/** Owns jobs exclusively and deletes each one as soon as its pool retires it.
    It stays the listener of its jobs for their whole life, so destroying it
    waits until every job it handed to a pool has been retired: it asks them
    to exit, and the pool dispatches queued ones at once so that they finish. */
class LockfreeThreadPoolJobDeleter final : public LockfreeThreadPool::Job::Listener
{
public:
    LockfreeThreadPoolJobDeleter() = default;

    /** Waits until every owned job in a pool is retired and deleted; deletes
        the others. */
    ~LockfreeThreadPoolJobDeleter() override;

    /** Takes the job and becomes its listener; do this before the job is
        added to a pool. Any thread. */
    void adopt (std::unique_ptr<LockfreeThreadPool::Job> job);

    /** Nothing to do. */
    void jobAdded (LockfreeThreadPool::Job&) override {}

    /** Deletes the job. */
    void jobFinished (LockfreeThreadPool::Job& job) override;

private:
    std::mutex lock;
    std::condition_variable allDeleted;
    std::unordered_map<LockfreeThreadPool::Job*, std::unique_ptr<LockfreeThreadPool::Job>> owned;
    int deletionsUnderway = 0;

    JUCE_DECLARE_NON_COPYABLE (LockfreeThreadPoolJobDeleter)
};
} // namespace tolvin
