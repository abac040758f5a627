#pragma once

#include "foundation/unique_function.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

namespace tolvin
{
/** Lets the nodes of a graph that no driver is processing drop what they
    hold for a running stream (resetWhenIdle): at every tick with no block
    counted since the tick before, it runs the owner's reset. A driver counts
    each block it processes. */
class IdleResetTimer final : private juce::Timer
{
public:
    /** How often the timer looks for an idle graph. */
    static constexpr int intervalMs = 250;

    /** Starts the timer; resetIdleGraph runs on the message thread at every idle tick. */
    explicit IdleResetTimer (UniqueFunction<void()> resetIdleGraph);
    ~IdleResetTimer() override;

    /** Counts one block. Processing thread. */
    void countBlock() noexcept { blockCounter.fetch_add (1, std::memory_order_relaxed); }

    /** Whether no block was counted since the last tick. */
    bool isIdle() const noexcept
    {
        return blockCounter.load (std::memory_order_relaxed) == lastSeenCounter.load (std::memory_order_relaxed);
    }

    /** What the timer runs: notes the blocks counted since the last tick, or,
        when there were none, runs the reset. Message thread; the timer calls
        it, tests may too. */
    void tick();

    /** Whether the timer runs (always, from construction on). */
    bool isRunning() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override { tick(); }

    UniqueFunction<void()> resetIdleGraph;
    std::atomic<std::uint64_t> blockCounter { 0 };
    std::atomic<std::uint64_t> lastSeenCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE (IdleResetTimer)
};
} // namespace tolvin
