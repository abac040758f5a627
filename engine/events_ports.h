#pragma once

#include "engine/port.h"

#include <memory_resource>
#include <vector>

namespace tolvin
{
class Event;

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
    /** Points the output at another queue (or none), as a driver does for the
        events it brings into a graph; never while the graph processes. */
    void setEvents (EventQueue* newEvents) noexcept { events = newEvents; }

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

    /** The connected output, or null while unconnected. */
    const EventsOutput* getSource() const noexcept { return source; }

    /** Graph side: connects the output, replacing an earlier one. */
    void connect (const EventsOutput& output) noexcept { source = &output; }
    /** Graph side: forgets the connection. */
    void disconnect() noexcept { source = nullptr; }

private:
    const EventsOutput* source = nullptr;
};
} // namespace tolvin
