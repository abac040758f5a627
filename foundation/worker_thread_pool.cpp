/*
 * Adapts the lock-free pool to the Worker interface, so that plain callables and caller-owned jobs
 * share one queue. A callable is wrapped into a job, handed to the deleter for ownership, then
 * queued. Removals are posted to the pool as commands, either for one job or for those a selector
 * matches by key.
 */
#include "foundation/worker_thread_pool.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace tolvin
{
// Carries a callable through the pool as a job, together with the optional key and priority it was
// queued with.
class WorkerThreadPool::LambdaJobWrapper final : public LockfreeThreadPool::Job
{
public:
    LambdaJobWrapper (Callable c, std::optional<std::uint64_t> k, std::optional<std::uint64_t> p)
        : callable (std::move (c)), key (k), priority (p)
    {
    }

    bool run() override
    {
        // An empty callable is accepted when queued and throws only when the job runs.
        if (! callable)
            throw std::bad_function_call();

        callable();
        return false;
    }

    // Smaller runs first, so a callable without a priority gets the largest value and sorts last.
    std::uint64_t getPriority() override { return priority.value_or (std::numeric_limits<std::uint64_t>::max()); }

    /** True when the callable was queued with this key. */
    bool hasKey (std::uint64_t wanted) const noexcept { return key == wanted; }

private:
    Callable callable;
    const std::optional<std::uint64_t> key;
    const std::optional<std::uint64_t> priority;
};

class WorkerThreadPool::LambdaJobSelector final : public LockfreeThreadPool::JobSelector
{
public:
    explicit LambdaJobSelector (std::uint64_t k) : key (k) {}

    bool matches (const LockfreeThreadPool::Job& job) const override
    {
        // The pool also holds jobs of other types, which have no key and must not match. A wrapper
        // queued without a key matches nothing either, not even key 0, because an empty optional
        // is unequal to any number.
        const auto* wrapper = dynamic_cast<const LambdaJobWrapper*> (&job);
        return wrapper != nullptr && wrapper->hasKey (key);
    }

private:
    const std::uint64_t key;
};

WorkerThreadPool::WorkerThreadPool (int numThreads) : pool (std::max (numThreads, 1)) {}

std::uint32_t WorkerThreadPool::addJob (LockfreeThreadPool::Job& job)
{
    return pool.addJob (job);
}

void WorkerThreadPool::addJob (Callable callable, std::optional<std::uint64_t> key,
                               std::optional<std::uint64_t> priority)
{
    auto wrapper = std::make_unique<LambdaJobWrapper> (std::move (callable), key, priority);
    // Taken before the move below empties the pointer; the job itself stays at the same address.
    auto& job = *wrapper;

    // The deleter becomes the listener before the job can be retired, so that
    // no retirement goes unheard.
    deleter.adopt (std::move (wrapper));
    pool.addJob (job);
}

bool WorkerThreadPool::removeJobs (std::uint64_t key, int timeoutMs)
{
    const LambdaJobSelector selector (key);

    LockfreeThreadPool::Command command;
    // The command only points to the selector, so both must live until postCommand returns.
    command.selector = &selector;
    command.timeoutMs = timeoutMs;
    command.kind = LockfreeThreadPool::Command::removeMatchingJobs;
    return pool.postCommand (command);
}

bool WorkerThreadPool::removeJob (LockfreeThreadPool::Job& job, int timeoutMs)
{
    LockfreeThreadPool::Command command;
    command.job = &job;
    command.timeoutMs = timeoutMs;
    command.kind = LockfreeThreadPool::Command::removeJob;
    return pool.postCommand (command);
}

LockfreeThreadPool::TryAddResult WorkerThreadPool::tryAddJob (LockfreeThreadPool::Job& job)
{
    return pool.tryAddJob (job);
}

std::int64_t WorkerThreadPool::getNumJobs() const
{
    // Wrapped callables count too, as they are queued in the same pool.
    return pool.getJobCount();
}
} // namespace tolvin
