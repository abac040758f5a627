#pragma once

#include "engine/event.h"
#include "engine/port.h"

#include <memory_resource>
#include <vector>

namespace tolvin
{
/** A node's time-ordered list of events for one block, on the engine's memory resource. */
using EventQueue = std::pmr::vector<Event>;

/** The events output of a producing node: it refers to the queue the node
    owns and fills during process. A node with events outputs also overrides
    clearOutputEvents to empty its queues. */
class EventsOutput final : public Port
{
public:
    /** An output over the node's queue (may be null until a queue is attached). */
    EventsOutput (const juce::Identifier& name, EventQueue* events) : Port (name), events (events) {}

    juce::String getType() const override { return "Events Output"; }
    bool isInput() const override { return false; }

    /** The producer's queue, or null. */
    EventQueue* getEvents() const noexcept { return events; }

private:
    EventQueue* events;
};

/** The events input of a consuming node: connected to at most one events
    output, whose queue the node reads in place during process. */
class EventsInput final : public Port
{
public:
    explicit EventsInput (const juce::Identifier& name) : Port (name) {}

    juce::String getType() const override { return "Events Input"; }
    bool isInput() const override { return true; }

    /** The events to read this block, in place: the connected output's queue,
        or a shared empty queue while unconnected (or while the output has none). */
    const EventQueue& getSourceEvents() const noexcept
    {
        const auto* events = source != nullptr ? source->getEvents() : nullptr;
        return events != nullptr ? *events : noEvents;
    }

    /** The connected output, or null while unconnected. */
    const EventsOutput* getSource() const noexcept { return source; }

    /** Graph side: connects the output, replacing an earlier one. */
    void connect (const EventsOutput& output) noexcept { source = &output; }
    /** Graph side: forgets the connection. */
    void disconnect() noexcept { source = nullptr; }

private:
    // Made at start-up, so that the first read costs no guarded initialisation.
    static const EventQueue noEvents;
    const EventsOutput* source = nullptr;
};
} // namespace tolvin
