#pragma once

#include "foundation/async_call.h"
#include "foundation/logging.h"
#include "foundation/missing_resource_summarizer.h"
#include "foundation/resource_cache_entries.h"
#include "foundation/unique_function.h"
#include "foundation/worker.h"

#include <mutex>
#include <optional>
#include <system_error>

namespace tolvin
{
/** Loads cache requests on the worker pool and answers through callbacks on
    the message thread. Concurrent requests that the cache calls the same
    share one pending record and one job; their callbacks run in call order,
    each first asked whether its result is still wanted. A failure is logged
    (through the summarizer) only when some requester still wants the result.
    Destroying the executor removes its queued jobs and drops the callbacks
    still waiting uncalled.

    Beyond the synchronous executor's needs the cache supplies getResource
    (request) for the reference check, matches (value, request) for lookups,
    isSamePending (a, b) for joining a load under way, checkRequest (request),
    and accessErrorFormat, the "could not be accessed" line (path, reason). */
template <typename Cache>
class ResourceCacheAsyncExecutor final : public ResourceCacheEntries<Cache>
{
public:
    using Request = typename Cache::Request;
    using Value = typename Cache::Value;
    using Lock = typename ResourceCacheEntries<Cache>::Lock;
    using Result = std::optional<Value>;
    using ResultCallback = UniqueFunction<void (Result)>;
    using StillWanted = UniqueFunction<bool()>;

    /** The worker is borrowed and must outlive the executor; the kind names
        the resource for the summarizer. Message thread. */
    ResourceCacheAsyncExecutor (Worker& jobWorker, std::string kind)
        : summarizer (std::move (kind)), worker (jobWorker), self (this)
    {
    }

    /** Message thread. Waits (at most 10 s) for a job that is running. */
    ~ResourceCacheAsyncExecutor() override { worker.removeJobs (getJobKey(), removeTimeoutMs); }

    /** Delivers the result to the callback on the message thread: a cached
        value at once, before returning, else after one
        load shared with every pending caller of the same request. The
        predicate is asked first; the callback runs only while it answers
        true. Message thread. */
    void getAsync (const Request& request, ResultCallback callback, StillWanted stillWanted,
                   std::optional<std::uint64_t> priority = {})
    {
        JUCE_ASSERT_MESSAGE_THREAD
        WaitingCallback waiting { std::move (callback), std::move (stillWanted) };

        if (auto hit = findCached (request))
        {
            waiting (std::move (hit));
            return;
        }

        const auto key = this->cache.getKey (request);
        {
            const std::scoped_lock lock (pendingMutex);
            for (auto& record : pending)
            {
                if (record.key == key && this->cache.isSamePending (record.request, request))
                {
                    record.callbacks.push_back (std::move (waiting));
                    return;
                }
            }
            auto& record = pending.emplace_back (PendingRecord { key, priority, request, {} });
            record.callbacks.push_back (std::move (waiting));
        }

        worker.addJob ([this, request] { runJob (request); }, getJobKey(), priority);
    }

    /** The cached value that getAsync would deliver at once, or nothing; takes
        the entries' lock. Any thread. */
    Result findCached (const Request& request) const
    {
        const auto key = this->cache.getKey (request);
        const Lock lock (this->entriesLock);
        if (auto* found = lookup (request, key))
            return *found;
        return std::nullopt;
    }

    /** Requests whose load is under way; takes the pending mutex. Any thread. */
    std::size_t getNumPending() const
    {
        const std::scoped_lock lock (pendingMutex);
        return pending.size();
    }

private:
    static constexpr int removeTimeoutMs = 10000;

    /** A result callback with its still-wanted predicate. */
    struct WaitingCallback
    {
        ResultCallback callback;
        StillWanted stillWanted;

        /** Calls back only when still wanted; returns whether it was. */
        bool operator() (Result result)
        {
            if (! stillWanted())
                return false;
            callback (std::move (result));
            return true;
        }
    };

    struct PendingRecord
    {
        std::uint64_t key;
        std::optional<std::uint64_t> priority;
        Request request;
        std::vector<WaitingCallback> callbacks;
    };

    std::uint64_t getJobKey() const noexcept
    {
        return static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (this));
    }

    const Value* lookup (const Request& request, std::uint64_t key) const
    {
        return this->findEntry ([&] (const auto& e) { return e.key == key && this->cache.matches (e.value, request); });
    }

    // Worker thread.
    void runJob (const Request& request)
    {
        auto error = this->cache.getResource (request).check();
        if (! error)
            error = this->cache.checkRequest (request);
        if (error)
        {
            finish (request, {}, error);
            return;
        }

        auto loaded = this->cache.load (request);
        const auto key = this->cache.getKey (request);

        Result outcome;
        {
            const Lock lock (this->entriesLock);
            if (auto* found = lookup (request, key))
                outcome = *found;
            else if (loaded)
                outcome = this->insert (std::move (*loaded), key);
        }
        finish (request, std::move (outcome), {});
    }

    /** Takes the request's pending record out and delivers the outcome to its callbacks. */
    void finish (const Request& request, Result outcome, std::error_code error)
    {
        std::vector<WaitingCallback> callbacks;
        {
            const std::scoped_lock lock (pendingMutex);
            const auto key = this->cache.getKey (request);
            const auto record = std::find_if (pending.begin(), pending.end(),
                                              [&] (const PendingRecord& r) {
                                                  return r.key == key && this->cache.isSamePending (r.request, request);
                                              });
            if (record == pending.end())
                return;
            callbacks = std::move (record->callbacks);
            pending.erase (record);
        }
        deliver (std::move (callbacks), std::move (outcome), error, request);
    }

    /** Runs the callbacks on the message thread (at once when already there),
        each with its own copy of the outcome. The posted call holds the
        executor only weakly: once it is gone the callbacks are dropped uncalled. */
    void deliver (std::vector<WaitingCallback> callbacks, Result outcome, std::error_code error, const Request& request)
    {
        callAsync (
            [executor = self, callbacks = std::move (callbacks), outcome = std::move (outcome), error,
             request]() mutable
            {
                auto* live = executor.get();
                if (live == nullptr)
                    return;

                bool wanted = false;
                for (auto& callback : callbacks)
                    wanted = callback (outcome) || wanted;

                if (error && wanted)
                {
                    const Lock lock (live->entriesLock);
                    live->summarizer.add (detail::formatLogText (
                        Cache::accessErrorFormat, live->cache.getResource (request).path, error.message()));
                }
            });
    }

    mutable std::mutex pendingMutex;
    std::vector<PendingRecord> pending;
    MissingResourceSummarizer summarizer;
    Worker& worker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ResourceCacheAsyncExecutor)
    // Made on the message thread, so that workers copy it by count only.
    juce::WeakReference<ResourceCacheAsyncExecutor> self;

    JUCE_DECLARE_NON_COPYABLE (ResourceCacheAsyncExecutor)
};
} // namespace tolvin
