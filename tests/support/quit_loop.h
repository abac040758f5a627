#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace tolvin::test
{
/** Runs the message loop and exits with 0 when it quits, 1 when it is still running
    after a generous time. Run in a child process (a death test): the quit message
    ends that process's message loop for good. */
[[noreturn]] inline void exitWhenTheLoopQuits()
{
    constexpr int generousMilliseconds = 20'000;
    const bool stillRunning = juce::MessageManager::getInstance()->runDispatchLoopUntil (generousMilliseconds);
    std::exit (stillRunning ? 1 : 0);
}
} // namespace tolvin::test
