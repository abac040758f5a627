#include "engine/missed_block_report.h"

#include "foundation/logging.h"

namespace tolvin
{
MissedBlockReport::MissedBlockReport (UniqueFunction<std::uint64_t()> count) : missedSoFar (std::move (count))
{
    startTimer (intervalMs);
}

MissedBlockReport::~MissedBlockReport()
{
    stopTimer();
}

bool MissedBlockReport::report()
{
    const auto missed = missedSoFar();
    if (missed == reported)
        return false;

    log (LoggerId::general, logWarn, "Audio engine: {} blocks missed while the graph changed", missed - reported);
    reported = missed;
    return true;
}
} // namespace tolvin
