#pragma once

#include "app/one_shot_timer.h"

#include <utility>

namespace tolvin::test
{
/** A OneShotTimer that runs its callback only when the test fires it. */
class ManualTimer final : public OneShotTimer
{
public:
    void start (int delayMilliseconds, Callback callback) override
    {
        delay = delayMilliseconds;
        pending = std::move (callback);
    }

    void stop() override { pending = nullptr; }

    bool isPending() const noexcept { return static_cast<bool> (pending); }

    /** The delay of the last start; -1 before the first. */
    int lastDelay() const noexcept { return delay; }

    /** Runs the waiting callback as the delay's end would; nothing when none waits. */
    void fire()
    {
        auto callback = std::move (pending);
        pending = nullptr;
        if (callback)
            callback();
    }

private:
    Callback pending;
    int delay = -1;
};
} // namespace tolvin::test
