/*
 * Polls a growing count on a timer and hands each rise to a log function, remembering the last
 * logged total to subtract.
 */
#include "engine/count_report.h"

namespace tolvin
{
CountReport::CountReport (UniqueFunction<std::uint64_t()> count, UniqueFunction<void (std::uint64_t)> line)
    : soFar (std::move (count)), logLine (std::move (line))
{
    startTimer (intervalMs);
}

CountReport::~CountReport()
{
    stopTimer();
}

bool CountReport::report()
{
    const auto count = soFar();
    if (count == reported)
        return false;

    logLine (count - reported);
    reported = count;
    return true;
}
} // namespace tolvin
