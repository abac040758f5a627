#pragma once

#include "foundation/async_call.h"

#include <cstdint>

namespace tolvin
{
/** The time and the delayed calls of the sign-in workflow and its token
    revocations, so that a test can move time by hand. */
class OauthClock
{
public:
    virtual ~OauthClock() = default;

    /** Milliseconds since 1970 by the system time. Any thread. */
    virtual std::int64_t nowMilliseconds() = 0;

    /** Runs the callable once on the message thread, no sooner than the delay
        after this call; one still waiting when the program quits never runs.
        Any thread. */
    virtual void callAfterDelay (int delayMilliseconds, AsyncCallable callable) = 0;
};

/** The system time and JUCE's one-shot timers; lives as long as the program. */
OauthClock& getSystemOauthClock();
} // namespace tolvin
