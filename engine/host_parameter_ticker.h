#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tolvin
{
class ScriptHostParameter;

/** A millisecond counter that wraps at 2^32, as juce::Time::getMillisecondCounter. */
using MillisecondCounter = std::function<std::uint32_t()>;

/** The engine's update tick over its script parameters: ends change gestures
    that have been quiet for 100 ms, writes the values the host set into their
    targets, and lets the engine drain its real-time changes while the
    parameters report nothing to the host. Message thread only. */
class HostParameterTicker
{
public:
    explicit HostParameterTicker (MillisecondCounter clock);

    /** One tick; applyQueuedChanges runs while host notifications are held back. */
    void tick (const std::vector<ScriptHostParameter*>& parameters, const std::function<void()>& applyQueuedChanges);

private:
    MillisecondCounter clock;
};
} // namespace tolvin
