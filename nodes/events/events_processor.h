#pragma once

#include "engine/event_queue.h"

#include <cstdint>

namespace tolvin
{
/** The block walk of an event-driven node: for each event it handles, in
    queue order, the node renders the stretch up to the event's time with
    the state before it, then applies the event; after the last one it
    renders the rest of the block. Events of other kinds are passed over
    without rendering. Times are clamped into the block first.

    Node (the deriving class) provides renderStretch (start, numSamples) and
    applyEvent (const Event&); Kinds are the event kinds it handles (every
    kind when none is given). Processing thread; allocates nothing. */
template <typename Node, typename... Kinds>
class EventsProcessor
{
public:
    /** Whether the walk hands the event to the node. */
    static constexpr bool handles (const Event& event) noexcept
    {
        if constexpr (sizeof...(Kinds) == 0)
            return true;
        else
            return ((event.getKind() == Event::kindIndex<Kinds>) || ...);
    }

protected:
    /** Walks the block of numSamples samples over the events. */
    void walkEvents (const EventQueue& events, std::int32_t numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        auto& node = static_cast<Node&> (*this);
        std::int32_t position = 0;
        for (const auto& event : events)
        {
            if (! handles (event))
                continue;
            const auto time = clampEventTime (event.time, numSamples);
            if (time > position)
            {
                node.renderStretch (position, time - position);
                position = time;
            }
            node.applyEvent (event);
        }
        if (position < numSamples)
            node.renderStretch (position, numSamples - position);
    }
};
} // namespace tolvin
