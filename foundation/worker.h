#pragma once

#include "foundation/lockfree_thread_pool.h"
#include "foundation/unique_function.h"

#include <cstdint>
#include <optional>

namespace tolvin
{
/** The job pool that the rest of the program programs against. Every
    operation may be called from any thread, except that removals block until
    the pool answers and must not be called from a pool thread. */
class Worker
{
public:
    /** A callable the pool runs once on one of its threads. */
    using Callable = UniqueFunction<void()>;

    virtual ~Worker() = default;

    /** Queues a job that the caller owns and keeps alive until it is retired
        or removed. Returns the job's state, doing nothing, when it is queued,
        running or done; otherwise queues it and returns 1. */
    virtual std::uint32_t addJob (LockfreeThreadPool::Job& job) = 0;

    /** Queues a callable as a job that the pool owns. A callable with a key
        can be removed by that key; one with a priority runs before those
        without, smaller first. */
    virtual void addJob (Callable callable, std::optional<std::uint64_t> key = {},
                         std::optional<std::uint64_t> priority = {}) = 0;

    /** Removes every callable queued with the key, waiting at most the time-out
        (negative: without limit) for those already running. True when all were
        retired in time. */
    virtual bool removeJobs (std::uint64_t key, int timeoutMs) = 0;

    /** Removes the job, waiting at most the time-out (negative: without limit)
        while it runs. True when it was retired in time or was not in the pool. */
    virtual bool removeJob (LockfreeThreadPool::Job& job, int timeoutMs) = 0;

    /** Queues a new, done or retired job with one attempt; never blocks. */
    virtual LockfreeThreadPool::TryAddResult tryAddJob (LockfreeThreadPool::Job& job) = 0;

    /** Jobs added and not yet retired. */
    virtual std::int64_t getNumJobs() const = 0;
};
} // namespace tolvin
