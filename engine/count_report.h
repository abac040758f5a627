#pragma once

#include "foundation/unique_function.h"

#include <juce_events/juce_events.h>

#include <cstdint>

namespace tolvin
{
/** Says in the log, at most once a second, how many blocks the processing
    thread answered with silence because a graph exchange held the engine's
    lock: "Audio engine: N blocks missed while the graph changed", N counted
    since the line before. Nothing is logged while the count stands still.
    Message thread. */
class MissedBlockReport final : private juce::Timer
{
public:
    /** How often the count is looked at. */
    static constexpr int intervalMs = 1000;

    /** Starts the timer; missedSoFar gives the count since the engine was made. */
    explicit MissedBlockReport (UniqueFunction<std::uint64_t()> missedSoFar);
    ~MissedBlockReport() override;

    /** Logs the blocks missed since the last line, when there are any; true
        when it logged. The timer calls it, tests may too. */
    bool report();

private:
    void timerCallback() override { report(); }

    UniqueFunction<std::uint64_t()> missedSoFar;
    std::uint64_t reported = 0;

    JUCE_DECLARE_NON_COPYABLE (MissedBlockReport)
};
} // namespace tolvin
