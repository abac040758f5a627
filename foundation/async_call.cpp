#include "foundation/async_call.h"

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

    class DelayedCall final : public juce::Timer, public juce::DeletedAtShutdown
    {
    public:
        explicit DelayedCall (AsyncCallable c) : callable (std::move (c)) {}

        void timerCallback() override
        {
            stopTimer();
            auto toRun = std::move (callable);
            delete this;
            toRun();
        }

    private:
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

    // The timer must be created and started on the message thread.
    callAsync ([delayMilliseconds, c = std::move (callable)]() mutable
               { (new DelayedCall (std::move (c)))->startTimer (delayMilliseconds); });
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
