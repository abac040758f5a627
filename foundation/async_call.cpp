#include "foundation/async_call.h"

#include <algorithm>
#include <chrono>

namespace tolvin
{
namespace
{
    class AsyncCallMessage final : public juce::MessageManager::MessageBase
    {
    public:
        explicit AsyncCallMessage (AsyncCallable c) : callable (std::move (c)) {}

        void messageCallback() override
        {
            auto toRun = std::move (callable);
            toRun();
        }

    private:
        AsyncCallable callable;
    };

    using DelayClock = std::chrono::steady_clock;

    /** Fires once its due time has come. JUCE's timer thread takes the time
        since its own last wake-up off a timer that starts, so a timer can fire
        early; it then starts again for what is left. */
    class DelayedCall final : public juce::Timer, public juce::DeletedAtShutdown
    {
    public:
        DelayedCall (DelayClock::time_point due, AsyncCallable c) : dueAt (due), callable (std::move (c)) {}

        /** Starts the timer for the time left until the due time, at least 1 ms. */
        void startForRemainingTime()
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (dueAt - DelayClock::now());
            startTimer (static_cast<int> (std::max<std::chrono::milliseconds::rep> (left.count(), 1)));
        }

        void timerCallback() override
        {
            if (DelayClock::now() < dueAt)
            {
                startForRemainingTime();
                return;
            }

            stopTimer();
            auto toRun = std::move (callable);
            delete this;
            toRun();
        }

    private:
        const DelayClock::time_point dueAt;
        AsyncCallable callable;
    };
} // namespace

bool callAsync (AsyncCallable callable)
{
    if (! callable)
        return false;

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        auto toRun = std::move (callable);
        toRun();
        return true;
    }

    return (new AsyncCallMessage (std::move (callable)))->post();
}

void callAfterDelay (int delayMilliseconds, AsyncCallable callable)
{
    if (! callable)
        return;

    // The delay counts from this call; the timer must be created and started
    // on the message thread.
    const auto dueAt = DelayClock::now() + std::chrono::milliseconds (delayMilliseconds);
    callAsync ([dueAt, c = std::move (callable)]() mutable
               { (new DelayedCall (dueAt, std::move (c)))->startForRemainingTime(); });
}

void AsyncCallQueue::post (AsyncCallable callable)
{
    const std::scoped_lock guard (lock);
    pending.push_back (std::move (callable));
    owner.triggerAsyncUpdate();
}

void AsyncCallQueue::runPending()
{
    std::vector<AsyncCallable> toRun;
    {
        const std::scoped_lock guard (lock);
        toRun.swap (pending);
    }

    for (auto& callable : toRun)
        if (callable)
            callable();
}
} // namespace tolvin
