/*
 * Takes the flag in three stages that trade a quick response for less load on the contended flag.
 */
#include "foundation/spin_flag.h"

#include "foundation/cpu_pause.h"

#include <thread>

namespace tolvin
{
void SpinFlag::take() noexcept
{
    constexpr int tightAttempts = 5, pausedAttempts = 10, attemptsPerRound = 3000, pausesPerAttempt = 10;

    for (int i = 0; i < tightAttempts; ++i)
        if (tryTake())
            return;

    for (int i = 0; i < pausedAttempts; ++i)
    {
        if (tryTake())
            return;
        cpuPause();
    }

    for (;;)
    {
        for (int i = 0; i < attemptsPerRound; ++i)
        {
            if (tryTake())
                return;
            for (int p = 0; p < pausesPerAttempt; ++p)
                cpuPause();
        }
        // Reached after 3000 failed attempts with 30000 pauses, so that other threads, perhaps the
        // holder, can run.
        std::this_thread::yield();
    }
}
} // namespace tolvin
