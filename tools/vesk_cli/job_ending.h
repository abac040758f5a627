#pragma once

#include "app/product_job.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace tolvin::vesk_cli
{
/** Where a product job's result lands from the pool thread, for a command that
    waits for it without a message loop. */
class JobEnding
{
public:
    /** The job's completion: hands the result to the waiting command. */
    void deliver (ProductJob::Result result)
    {
        const std::scoped_lock lock (mutex);
        ended = std::move (result);
        arrived.notify_all();
    }

    /** Waits for the result, calling whilePending every 50 ms until it arrives. */
    ProductJob::Result wait (const std::function<void()>& whilePending = {})
    {
        std::unique_lock lock (mutex);
        while (! arrived.wait_for (lock, std::chrono::milliseconds (50), [this] { return ended.has_value(); }))
            if (whilePending)
                whilePending();
        return *ended;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<ProductJob::Result> ended;
};
} // namespace tolvin::vesk_cli
