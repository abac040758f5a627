#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>

namespace tolvin::test
{
/** Runs the JUCE message loop on the calling (message) thread until the
    predicate holds or the time-out passes. Returns the predicate's last value. */
bool pumpMessagesUntil (const std::function<bool()>& predicate,
                        std::chrono::milliseconds timeout = std::chrono::seconds (5));

/** Runs the JUCE message loop for the given time. */
void pumpMessagesFor (std::chrono::milliseconds duration);
} // namespace tolvin::test
