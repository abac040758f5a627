/*
 * Drives the JUCE message loop from a test, either in short slices until a condition holds or for
 * one fixed time.
 */
#include "tests/support/message_thread.h"

namespace tolvin::test
{
bool pumpMessagesUntil (const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (! predicate())
    {
        // The last slice may have made the predicate true, so it is asked once more after the
        // deadline.
        if (std::chrono::steady_clock::now() >= deadline)
            return predicate();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpMessagesFor (std::chrono::milliseconds duration)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (duration.count()));
}
} // namespace tolvin::test
