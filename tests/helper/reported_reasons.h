#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tolvin::test
{
/** Records the reasons a watcher reports a lost client with, from any thread. */
class ReportedReasons
{
public:
    /** A callback that records each reason; it must not outlive this object. */
    std::function<void (const std::string&)> callback()
    {
        return [this] (const std::string& reason)
        {
            const std::scoped_lock lock (mutex);
            reasons.push_back (reason);
            changed.notify_all();
        };
    }

    /** The reasons reported so far, waiting up to the limit for the first. */
    std::vector<std::string> within (std::chrono::milliseconds limit)
    {
        std::unique_lock lock (mutex);
        changed.wait_for (lock, limit, [this] { return ! reasons.empty(); });
        return reasons;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> reasons;
};
} // namespace tolvin::test
