#pragma once

#include "foundation/lockfree_thread_pool.h"
#include "foundation/lockfree_thread_pool_job_deleter.h"
#include "foundation/worker.h"

namespace tolvin
{
/** The Worker of the program: a LockfreeThreadPool with at least one worker
    thread, which also runs callables wrapped into jobs that it owns.
    Destroying it first lets every wrapped callable finish (queued ones still
    run), then destroys the pool, which retires the jobs its callers own. */
class WorkerThreadPool final : public Worker
{
public:
    /** Starts a pool with the larger of numThreads and 1 worker threads. */
    explicit WorkerThreadPool (int numThreads);

    ~WorkerThreadPool() override = default;

    std::uint32_t addJob (LockfreeThreadPool::Job& job) override;
    void addJob (Callable callable, std::optional<std::uint64_t> key = {},
                 std::optional<std::uint64_t> priority = {}) override;
    bool removeJobs (std::uint64_t key, int timeoutMs) override;
    bool removeJob (LockfreeThreadPool::Job& job, int timeoutMs) override;
    LockfreeThreadPool::TryAddResult tryAddJob (LockfreeThreadPool::Job& job) override;
    std::int64_t getNumJobs() const override;

private:
    class LambdaJobWrapper;
    class LambdaJobSelector;

    // Declared in this order so that the deleter is destroyed first.
    LockfreeThreadPool pool;
    LockfreeThreadPoolJobDeleter deleter;

    JUCE_DECLARE_NON_COPYABLE (WorkerThreadPool)
};
} // namespace tolvin
