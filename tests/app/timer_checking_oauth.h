#pragma once

#include "tests/support/net/login_service_fixture.h"

#include <functional>

namespace tolvin::test
{
/** A sign-in workflow that notifies when the test says, counts the silent
    sign-ins it is asked for and hands each timer check to onTimerCheck. */
class TimerCheckingOauth : public NotifyingOauth
{
public:
    void loginSilently() override { ++silentSignIns; }

    void checkTimers (const double& seconds) override
    {
        ++timerChecks;
        if (onTimerCheck)
            onTimerCheck (seconds);
    }

    int silentSignIns = 0;
    int timerChecks = 0;
    std::function<void (double seconds)> onTimerCheck;
};
} // namespace tolvin::test
