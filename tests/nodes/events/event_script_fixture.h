#pragma once

#include "engine/engine_environment.h"
#include "engine/event_queue.h"
#include "foundation/directory_resource_container.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "nodes/events/event_script.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvin::test
{
/** An event script node over modules written into a folder of their own,
    in a real engine environment, with its "eventsIn" fed from a queue and
    the lines of the "lua" logger (the real-time logger's included) at hand. */
class EventScriptFixture
{
public:
    explicit EventScriptFixture (std::size_t arenaBytes = EngineEnvironment::defaultArenaBytes)
        : environment (arenaBytes)
    {
    }

    /** Writes the module "name" with that code. */
    void writeModule (const std::string& name, const std::string& code) const
    {
        (folder / juce::String (name + ".lua")).replaceWithText (code);
    }

    /** Makes the node for the module, written from code, with the tree's extra children. */
    EventScript& make (const std::string& code, std::vector<DataTree> children = {})
    {
        writeModule ("script", code);
        tree.setProperty (ids::script, "script", nullptr);
        for (auto& child : children)
            tree.addChild (child, -1, nullptr);
        return makeFromTree();
    }

    EventScript& makeFromTree()
    {
        node = std::make_unique<EventScript> (NodeCreationArguments { tree, resources, view(), nullptr });
        for (auto* port : node->getPorts())
            if (auto* input = dynamic_cast<EventsInput*> (port))
                input->connect (source);
        return *node;
    }

    EngineEnvironmentView view() { return { &environment, nullptr }; }

    /** Prepares the node for blocks at the rate. */
    void prepare (double sampleRate = 48000.0) { node->prepareWithPorts (sampleRate, 128, 0); }

    /** One block with these events (their times in the block), as a graph runs it. */
    void process (std::vector<Event> events, BlockContext context)
    {
        incoming.clear();
        for (auto& event : events)
            incoming.push_back (event);
        node->clearOutputEvents();
        node->processWithPorts (context);
    }

    /** The events the node's output of that name holds. */
    const EventQueue& output (const char* name) const
    {
        for (auto* port : node->getPorts())
            if (auto* events = dynamic_cast<EventsOutput*> (port);
                events != nullptr && port->getName().toString() == name)
                return *events->getEvents();
        throw std::logic_error (std::string ("no output ") + name);
    }

    /** Every line logged since the last call, the real-time logger flushed first. */
    std::vector<std::string> takeLines()
    {
        environment.getLuaRealtime (finder).getLogger().flush();
        auto lines = capture.texts();
        capture.clear();
        return lines;
    }

    LuaLogCapture capture;
    TempFolder folder;
    ResourceFinder finder { makeContainers (folder.get()), true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    EngineEnvironment environment;
    DataTree tree { ids::Node, { { ids::objectName, "script" }, { ids::nodeType, "EventScript" } } };
    EventQueue incoming;
    EventsOutput source { ids::eventsOut, &incoming };
    std::unique_ptr<EventScript> node;

private:
    static ResourceContainerList makeContainers (const juce::File& folder)
    {
        ResourceContainerList containers;
        containers.push_back (std::make_unique<DirectoryResourceContainer> (folder, "script"));
        return containers;
    }
};

/** A note on of that note at that time. */
inline Event noteOn (std::int32_t midiNote, std::int32_t time = 0)
{
    Event event (Event::NoteOn { 0, midiNote, 1.0f, 0 });
    event.time = time;
    return event;
}
} // namespace tolvin::test
