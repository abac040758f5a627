#pragma once

#include "engine/audio_processor_node.h"

namespace tolvin
{
/** Brings the events of one event input into the graph: the driver attaches
    the block's event list to "eventsOut" and fills it; the node itself
    processes nothing. */
class InjectEventsNode final : public AudioProcessorNode
{
public:
    InjectEventsNode() { addPort (eventsOut); }

    /** The output whose event list the driver attaches. */
    EventsOutput& getEventsOutput() noexcept { return eventsOut; }

private:
    EventsOutput eventsOut { ids::eventsOut, nullptr };
};
} // namespace tolvin
