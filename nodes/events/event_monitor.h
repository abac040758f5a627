#pragma once

#include "engine/audio_processor_node.h"
#include "engine/event_address.h"
#include "engine/event_property.h"
#include "engine/node_type_table.h"
#include "nodes/events/event_interval_slicer.h"

#include <string_view>
#include <vector>

namespace tolvin
{
/** Shows the events that pass "eventsIn" on its own node: for each event
    that one of "addresses" selects (the first in list order), it writes
    "addressIndex" (that address's place, from 1), each of "properties" (the
    event's value, or "__none") and a toggling "tick". In an engine the
    writes go to the real-time copy, which the engine's mirror carries to
    the project's tree. Both lists are fixed at construction. */
class EventMonitor final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "EventMonitor";

    /** Reads the lists, logging and skipping unusable elements, and writes the
        initial values; with either list missing it writes nothing at all. */
    explicit EventMonitor (const NodeCreationArguments& arguments);

    void process (const BlockContext& context) override;

private:
    struct MonitoredProperty
    {
        juce::Identifier name;
        EventProperty reader;
    };

    void show (const Event& event);

    EventsInput eventsIn { ids::eventsIn };
    ImmutableArrayParameter addressesParameter;
    ImmutableArrayParameter propertiesParameter;
    DataTree tree;
    // Made once, so that writing it allocates nothing.
    const juce::var none { "__none" };
    std::vector<EventAddress> addresses;
    std::vector<MonitoredProperty> properties;
    EventIntervalSlicer slicer;
    int tick = 0;
};
} // namespace tolvin
