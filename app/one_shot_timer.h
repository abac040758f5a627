#pragma once

#include "foundation/unique_function.h"

#include <memory>

namespace tolvin
{
/** A restartable one-shot timer, so that an owner's delayed step can be
    driven by hand in a test. Message thread only. */
class OneShotTimer
{
public:
    using Callback = UniqueFunction<void()>;

    virtual ~OneShotTimer() = default;

    /** Runs the callback once, the delay from now, unless the timer is
        stopped or started again first (which drops the earlier callback). */
    virtual void start (int delayMilliseconds, Callback callback) = 0;

    /** Drops the waiting callback, if any. */
    virtual void stop() = 0;
};

/** A OneShotTimer over a juce::Timer. */
std::unique_ptr<OneShotTimer> makeMessageThreadTimer();
} // namespace tolvin
