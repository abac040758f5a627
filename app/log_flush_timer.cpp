/*
 * Flushes three loggers on a repeating timer and once more at destruction, after the timer has
 * stopped.
 */
#include "app/log_flush_timer.h"

#include "foundation/logging.h"

namespace tolvin
{
LogFlushTimer::LogFlushTimer()
{
    startTimer (intervalMilliseconds);
}

LogFlushTimer::~LogFlushTimer()
{
    stopTimer();
    timerCallback();
}

void LogFlushTimer::timerCallback()
{
    for (auto* logger : { &getGeneralLogger(), &getCloudLogger(), &getLuaLogger() })
        logger->flush();
}
} // namespace tolvin
