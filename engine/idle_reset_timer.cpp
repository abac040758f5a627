#include "engine/idle_reset_timer.h"

#include "engine/audio_graph.h"

namespace tolvin
{
IdleResetTimer::IdleResetTimer (SpinFlag& graphLock, AudioGraph& graphToReset) : lock (graphLock), graph (graphToReset)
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
        lastSeenCounter.store (counted, std::memory_order_relaxed);
        return;
    }

    const ScopedSpinFlag held (lock);
    if (graph.isPrepared())
        for (auto* node : graph.getProcessingOrder())
            node->resetWhenIdle();
}
} // namespace tolvin
