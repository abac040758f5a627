#pragma once

#include "foundation/lockfree_thread_pool.h"
#include "foundation/logging.h"
#include "foundation/spin_flag.h"
#include "foundation/worker.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace tolvin
{
/** tryGet's answer: the value is loading (its job is queued or running). */
struct RealtimeCacheLoading
{
};
/** tryGet's answer: the request failed to load and will not be tried again. */
struct RealtimeCacheFailed
{
};
/** tryGet's answer: the cache could not answer now; ask again later. */
struct RealtimeCacheBusy
{
};

/** tryGet's answer, by index: 0 ready (the shared value), 1 loading, 2 failed, 3 busy. */
template <typename Cache>
using RealtimeCacheResult =
    std::variant<std::shared_ptr<typename Cache::Value>, RealtimeCacheLoading, RealtimeCacheFailed, RealtimeCacheBusy>;

/** A cache that the audio thread asks without ever waiting, locking or
    allocating: tryGet tries the spin flag once and answers ready, loading,
    failed or busy, and hands a new request to one of 8 jobs made up front.
    A job holds the flag only to claim its request and to publish the outcome,
    never while it loads. A failed request stays failed for the executor's
    life. Every 5 s (message thread) entries that only the cache holds are
    released.

    The cache supplies Request (copyable without allocating), Value, getKey
    (request), getResource (request), load (request) giving a shared value or
    null, and accessErrorFormat, the "could not be accessed" line (path,
    reason). */
template <typename Cache>
class ResourceCacheRealtimeSafeExecutor final : private juce::Timer
{
public:
    using Request = typename Cache::Request;
    using Value = typename Cache::Value;
    using Result = RealtimeCacheResult<Cache>;

    static constexpr int numJobs = 8;

    /** The worker is borrowed and must outlive the executor; the cache is
        built from the further arguments. Message thread. */
    template <typename... CacheArguments>
    explicit ResourceCacheRealtimeSafeExecutor (Worker& jobWorker, CacheArguments&&... cacheArguments)
        : cache (std::forward<CacheArguments> (cacheArguments)...), worker (jobWorker)
    {
        entries.reserve (numJobs);
        for (int i = 0; i < numJobs; ++i)
            jobs.emplace_back (*this);
        startTimer (releaseIntervalMs);
    }

    /** Waits until none of its jobs is queued or running. Message thread. */
    ~ResourceCacheRealtimeSafeExecutor() override
    {
        stopTimer();
        for (;;)
        {
            flag.take();
            const bool anyBusy = std::any_of (jobs.begin(), jobs.end(), [] (const Job& j) { return j.isBusy(); });
            flag.release();
            if (! anyBusy)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    /** One attempt, never waiting: ready with the shared value, loading,
        failed, or busy. Any thread, the audio thread included. */
    Result tryGet (const Request& request) noexcept
    {
        if (! flag.tryTake())
            return RealtimeCacheBusy {};

        const auto key = cache.getKey (request);
        Result result = RealtimeCacheBusy {};
        const auto found =
            std::find_if (entries.begin(), entries.end(), [key] (const Entry& e) { return e.key == key; });
        if (found != entries.end() && found->value != nullptr)
            result = found->value;
        else
            result = find (request, key);

        flag.release();
        return result;
    }

    /** The scheduling step of tryGet; hold the flag. Failed when the key
        failed before, loading when a busy job has it or a free job could be
        queued, else busy. */
    Result find (const Request& request, std::uint64_t key) noexcept
    {
        if (std::any_of (failed.begin(), failed.end(), [&] (const Request& r) { return cache.getKey (r) == key; }))
            return RealtimeCacheFailed {};

        if (std::any_of (jobs.begin(), jobs.end(), [key] (const Job& j) { return j.isBusy() && j.key == key; }))
            return RealtimeCacheLoading {};

        const auto freeJob = std::find_if (jobs.begin(), jobs.end(), [] (const Job& j) { return ! j.isBusy(); });
        if (freeJob == jobs.end())
            return RealtimeCacheBusy {};

        freeJob->request = request;
        freeJob->key = key;
        if (worker.tryAddJob (*freeJob) == LockfreeThreadPool::TryAddResult::queued)
            return RealtimeCacheLoading {};
        return RealtimeCacheBusy {};
    }

private:
    static constexpr int releaseIntervalMs = 5000;

    struct Entry
    {
        std::shared_ptr<Value> value;
        std::uint64_t key;
    };

    class Job final : public LockfreeThreadPool::Job
    {
    public:
        explicit Job (ResourceCacheRealtimeSafeExecutor& owner) : executor (owner) {}

        /** Queued, running or waiting to be retired. */
        bool isBusy() const noexcept
        {
            const auto state = getState();
            return state != stateNew && state != stateRetired;
        }

        bool run() override
        {
            executor.load (*this);
            return false;
        }

        // Written under the executor's flag while the job is idle; read by its run.
        std::optional<Request> request;
        std::uint64_t key = 0;

    private:
        ResourceCacheRealtimeSafeExecutor& executor;
    };

    // Worker thread.
    void load (Job& job)
    {
        std::optional<Request> request;
        {
            const ScopedSpinFlag held (flag);
            request = job.request;
        }

        auto error = cache.getResource (*request).check();
        std::shared_ptr<Value> value;
        if (! error)
            value = cache.load (*request);

        if (value == nullptr)
        {
            // A resource that was found but gave nothing has no error code to show.
            luaError (Cache::accessErrorFormat, cache.getResource (*request).path,
                      error ? error.message() : std::string ("the resource could not be loaded"));
        }

        const ScopedSpinFlag held (flag);
        if (value != nullptr)
            entries.push_back ({ std::move (value), job.key });
        else
            failed.push_back (std::move (*request));
    }

    void timerCallback() override
    {
        const ScopedSpinFlag held (flag);
        std::erase_if (entries, [] (const Entry& e) { return e.value.use_count() < 2; });
    }

    Cache cache;
    SpinFlag flag;
    std::vector<Entry> entries;
    std::vector<Request> failed;
    std::deque<Job> jobs;
    Worker& worker;

    JUCE_DECLARE_NON_COPYABLE (ResourceCacheRealtimeSafeExecutor)
};
} // namespace tolvin
