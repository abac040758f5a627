#pragma once

#include "foundation/spin_flag.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

namespace tolvin
{
class AudioGraph;

/** Lets the nodes of a graph that no driver is processing drop what they
    hold for a running stream (resetWhenIdle): at every tick with no block
    counted since the tick before, it takes the graph's lock and resets the
    nodes of the prepared graph. A driver counts each block it processes. */
class IdleResetTimer final : private juce::Timer
{
public:
    /** How often the timer looks for an idle graph. */
    static constexpr int intervalMs = 250;

    /** Starts the timer; the lock and the graph must outlive it. Message thread. */
    IdleResetTimer (SpinFlag& graphLock, AudioGraph& graph);
    ~IdleResetTimer() override;

    /** Counts one processed block. Processing thread, with the lock held. */
    void countBlock() noexcept { blockCounter.fetch_add (1, std::memory_order_relaxed); }

    /** Whether no block was counted since the last tick. */
    bool isIdle() const noexcept
    {
        return blockCounter.load (std::memory_order_relaxed) == lastSeenCounter.load (std::memory_order_relaxed);
    }

    /** What the timer runs: notes the blocks counted since the last tick, or,
        when there were none, resets the nodes of the prepared graph under the
        lock. Message thread; the timer calls it, tests may too. */
    void tick();

    /** Whether the timer runs (always, from construction on). */
    bool isRunning() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override { tick(); }

    SpinFlag& lock;
    AudioGraph& graph;
    std::atomic<std::uint64_t> blockCounter { 0 };
    std::atomic<std::uint64_t> lastSeenCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE (IdleResetTimer)
};
} // namespace tolvin
