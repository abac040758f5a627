#include "foundation/lockfree_thread_pool_job_deleter.h"

namespace tolvin
{
LockfreeThreadPoolJobDeleter::~LockfreeThreadPoolJobDeleter()
{
    std::unique_lock guard (lock);

    for (auto it = owned.begin(); it != owned.end();)
    {
        it->first->requestExit();

        // A job never handed to a pool hears nothing more from one.
        if (it->first->getState() == LockfreeThreadPool::Job::stateNew)
            it = owned.erase (it);
        else
            ++it;
    }

    // The rest leave through jobFinished, which the commander calls while
    // this object is still alive.
    allDeleted.wait (guard, [this] { return owned.empty() && deletionsUnderway == 0; });
}

void LockfreeThreadPoolJobDeleter::adopt (std::unique_ptr<LockfreeThreadPool::Job> job)
{
    auto* const key = job.get();
    key->setListener (this);

    const std::scoped_lock guard (lock);
    owned.emplace (key, std::move (job));
}

void LockfreeThreadPoolJobDeleter::jobFinished (LockfreeThreadPool::Job& job)
{
    std::unique_ptr<LockfreeThreadPool::Job> finished;
    {
        const std::scoped_lock guard (lock);
        const auto found = owned.find (&job);
        if (found == owned.end())
            return;

        finished = std::move (found->second);
        owned.erase (found);
        ++deletionsUnderway;
    }

    // Deleted outside the lock, so that a large job does not hold up adopt.
    finished.reset();

    const std::scoped_lock guard (lock);
    --deletionsUnderway;
    // Notified under the lock: once it is released a waiting destructor may
    // end this object.
    if (owned.empty() && deletionsUnderway == 0)
        allDeleted.notify_all();
}
} // namespace tolvin
