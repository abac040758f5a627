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
    allRetired.wait (guard, [this] { return owned.empty(); });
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
        if (const auto found = owned.find (&job); found != owned.end())
        {
            finished = std::move (found->second);
            owned.erase (found);
        }

        // Notified under the lock: once it is released a waiting destructor
        // may end this object.
        if (owned.empty())
            allRetired.notify_all();
    }
}
} // namespace tolvin
