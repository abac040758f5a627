/*
 * Compares the running block count with the one noted at an earlier tick; equality means idle.
 */
#include "engine/idle_reset_timer.h"

namespace tolvin
{
IdleResetTimer::IdleResetTimer (UniqueFunction<void()> reset) : resetIdleGraph (std::move (reset))
{
    startTimer (intervalMs);
}

IdleResetTimer::~IdleResetTimer()
{
    stopTimer();
}

void IdleResetTimer::tick()
{
    if (const auto counted = blockCounter.load (std::memory_order_relaxed);
        counted != lastSeenCounter.load (std::memory_order_relaxed))
    {
        // The reset waits for the next tick that finds this same count.
        lastSeenCounter.store (counted, std::memory_order_relaxed);
        return;
    }

    resetIdleGraph();
}
} // namespace tolvin
