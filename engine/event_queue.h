#pragma once

#include "engine/event.h"
#include "engine/events_ports.h"

#include <algorithm>
#include <cstdint>

namespace tolvin
{
/** Inserts a copy of the event at its place in time order: after every event
    whose time is not greater, so events of equal time keep the order of
    insertion. The copy's properties go on the source list's resource.
    Returns false, leaving the queue as it was, when the memory cannot be
    had: the event is dropped, and the caller counts it. Allocates only from
    the queue's and the list's resources. */
bool insertEventSorted (EventQueue& queue, const Event& event) noexcept;

/** The sample at which a consumer applies an event of a block of numSamples
    samples: its time clamped into [0, numSamples - 1], so that an event of a
    faulty producer renders neither past the block nor before its start. */
constexpr std::int32_t clampEventTime (std::int32_t time, std::int32_t numSamples) noexcept
{
    return time < 0 ? 0 : (time < numSamples ? time : std::max (numSamples - 1, 0));
}
} // namespace tolvin
