#pragma once

#include <juce_events/juce_events.h>

#include <chrono>

namespace tolvin::vesk_cli
{
/** How long one turn of the message loop runs before a condition is checked again. */
constexpr int messageLoopTurnMs = 20;

/** Runs the message loop until the condition holds. */
template <typename Condition>
void runMessagesUntil (Condition condition)
{
    while (! condition())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (messageLoopTurnMs);
}

/** Runs the message loop until the condition holds or the time is up; whether it held. */
template <typename Condition>
bool runMessagesFor (std::chrono::milliseconds limit, Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (messageLoopTurnMs);
    return condition();
}
} // namespace tolvin::vesk_cli
