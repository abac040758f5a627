#pragma once

#include "foundation/unique_function.h"

#include <juce_events/juce_events.h>

#include <cstdint>

namespace tolvin
{
/** Says in the log, at most once a second, how much a count that another
    thread raises has grown since the line before (the blocks the processing
    thread missed, the events it dropped): one line per burst, nothing while
    the count stands still. Message thread. */
class CountReport final : private juce::Timer
{
public:
    /** How often the count is looked at. */
    static constexpr int intervalMs = 1000;

    /** Starts the timer; soFar gives the count since the engine was made,
        logLine writes the line for the growth it is given. */
    CountReport (UniqueFunction<std::uint64_t()> soFar, UniqueFunction<void (std::uint64_t)> logLine);
    ~CountReport() override;

    /** Logs the growth since the last line, when there is any; true when it
        logged. The timer calls it, tests may too. */
    bool report();

private:
    void timerCallback() override { report(); }

    UniqueFunction<std::uint64_t()> soFar;
    UniqueFunction<void (std::uint64_t)> logLine;
    std::uint64_t reported = 0;

    JUCE_DECLARE_NON_COPYABLE (CountReport)
};
} // namespace tolvin
