#pragma once

#include <juce_events/juce_events.h>

namespace tolvin
{
/** Puts the lines of the "general", "cloud" and "lua" loggers on disk at least
    once a second, so that a line below error level, which flushes nothing,
    does not wait for the next error line. Made and destroyed on the message
    thread. Not copyable. */
class LogFlushTimer : private juce::Timer
{
public:
    static constexpr int intervalMilliseconds = 1000;

    LogFlushTimer();
    /** Flushes once more. */
    ~LogFlushTimer() override;

    LogFlushTimer (const LogFlushTimer&) = delete;
    LogFlushTimer& operator= (const LogFlushTimer&) = delete;

private:
    void timerCallback() override;
};
} // namespace tolvin
