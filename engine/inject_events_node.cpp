/*
 * Copies the driver's events of one piece of a block into a time-sorted queue that the output port
 * points to. The queue must be cleared before each piece, since injectPiece only adds.
 */
#include "engine/inject_events_node.h"

#include "engine/event_queue.h"

#include <algorithm>
#include <new>

namespace tolvin
{
InjectEventsNode::InjectEventsNode (std::pmr::memory_resource& memory) : events (&memory)
{
    events.reserve (reservedEvents);
    addPort (eventsOut);
}

bool InjectEventsNode::clearOutputEvents()
{
    events.clear();
    return true;
}

std::uint64_t InjectEventsNode::injectPiece (std::span<const Event> driverEvents, int pieceStart, int pieceLength,
                                             int blockLength) noexcept
{
    std::uint64_t dropped = 0;
    for (const auto& event : driverEvents)
    {
        // With a blockLength of 64, time 70 becomes 63 and lands at offset 31 of the piece 32 to
        // 63. The inner max keeps the range valid for an empty block.
        const auto time = std::clamp (event.time, 0, std::max (0, blockLength - 1));
        if (time < pieceStart || time >= pieceStart + pieceLength)
            continue;

        try
        {
            // The properties move onto the graph's memory, whatever memory the driver's list is on.
            Event piece (event.data, Event::Properties (event.properties, events.get_allocator().resource()));
            piece.time = time - pieceStart;
            if (! insertEventSorted (events, piece))
                ++dropped;
        }
        catch (const std::bad_alloc&)
        {
            // Caught per event, so later events still get their turn.
            ++dropped;
        }
    }
    return dropped;
}
} // namespace tolvin
