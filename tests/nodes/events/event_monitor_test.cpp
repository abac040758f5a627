/*
 * Checks a node that watches an event input and shows what it sees as properties on its own tree.
 * The rig builds the node from an address list and a property list, and each send puts new events
 * in the connected queue and processes one block. The tests then read the tree for the address
 * index, the property values and a tick that flips with each selected event.
 */
#include "foundation/array_map.h"
#include "nodes/events/event_monitor.h"
#include "tests/support/engine/node_rig.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace tolvin;

/** A monitor over the lists (an absent list when empty optional), fed a block of events. */
struct MonitorRig
{
    MonitorRig (std::optional<juce::var> addresses, std::optional<juce::var> properties)
    {
        tree.setProperty (ids::objectName, "mon", nullptr);
        // An empty optional adds no child at all, which differs from a list that is present but
        // has no usable element.
        for (const auto& [name, value] :
             { std::pair (ids::addresses, addresses), std::pair (ids::properties, properties) })
            if (value.has_value())
                tree.addChild (
                    DataTree ("ArrayParameter", { { ids::objectName, name.toString() }, { ids::value, *value } }), -1,
                    nullptr);
        node = std::make_unique<EventMonitor> (
            NodeCreationArguments { tree, resources.resources, EngineEnvironmentView {}, nullptr });
        dynamic_cast<EventsInput&> (*node->getPorts().front()).connect (output);
    }

    void send (std::vector<Event> events)
    {
        // The node stays connected to this one queue, so it is refilled in place; without the
        // clear, earlier events would be processed again.
        queue.clear();
        for (auto& event : events)
            queue.push_back (event);
        node->process ({ 16 });
    }

    // The output needs the queue's address, so the queue comes before it. The node is last and is
    // therefore destroyed first, while what it was built from still exists.
    DataTree tree { ids::Node, { { ids::nodeType, "EventMonitor" } } };
    test::ProjectResourcesFixture resources;
    EventQueue queue;
    EventsOutput output { "source", &queue };
    std::unique_ptr<EventMonitor> node;
};

juce::var list (std::initializer_list<juce::var> elements)
{
    var::ArrayMap array;
    for (const auto& element : elements)
        array.array.add (element);
    return var::ArrayMap::clone (array);
}

TEST (EventMonitor, ShowsTheFirstSelectingAddressThePropertiesAndATick)
{
    // The address index counts from 1. The empty string at the end is skipped and does not act as
    // a match for everything, so the voice on below selects nothing.
    MonitorRig rig (list ({ "/note/on", "/note/off", "" }), list ({ "midiNote", "velocity", "u/bend" }));
    EXPECT_EQ (rig.tree.getProperty (ids::addressIndex), juce::var ("__none"));
    EXPECT_EQ (rig.tree.getProperty ("midiNote"), juce::var ("__none"));
    EXPECT_EQ (rig.tree.getProperty (ids::tick), juce::var (0));

    rig.send ({ Event (Event::NoteOn { 0, 60, 0.8f, 0 }) });
    EXPECT_EQ (rig.tree.getProperty (ids::addressIndex), juce::var (1));
    EXPECT_EQ (static_cast<double> (rig.tree.getProperty ("midiNote")), 60.0);
    // The velocity is a float widened to double, so it is compared with 0.8f widened the same way;
    // a plain 0.8 would differ.
    EXPECT_EQ (static_cast<double> (rig.tree.getProperty ("velocity")), static_cast<double> (0.8f));
    EXPECT_EQ (rig.tree.getProperty ("u/bend"), juce::var ("__none"));
    EXPECT_EQ (rig.tree.getProperty (ids::tick), juce::var (1));

    rig.send ({ Event (Event::NoteOff { 0, 60, 0.0f }) });
    EXPECT_EQ (rig.tree.getProperty (ids::addressIndex), juce::var (2));
    EXPECT_EQ (rig.tree.getProperty (ids::tick), juce::var (0));

    rig.send ({ Event (Event::VoiceOn { 1 }) });
    EXPECT_EQ (rig.tree.getProperty (ids::addressIndex), juce::var (2)) << "a voice on changes nothing";
    EXPECT_EQ (rig.tree.getProperty (ids::tick), juce::var (0));
}

TEST (EventMonitor, LogsAndSkipsUnusableElementsCountingTheKeptOnes)
{
    const test::LuaLogCapture log;
    // Only "/voice/on" is usable among the addresses, so it gets index 1 although it stands third
    // in the list.
    MonitorRig rig (list ({ "", 5, "/voice/on", "" }), list ({ "", 2.5, "voiceId" }));
    EXPECT_EQ (log.count ("EventMonitor 'mon' has an empty address string"), 2);
    EXPECT_EQ (log.count ("EventMonitor 'mon' has a non-string address: '5'"), 1);
    EXPECT_EQ (log.count ("EventMonitor 'mon' has an empty property string"), 1);
    EXPECT_EQ (log.count ("EventMonitor 'mon' has a non-string property: '2.5'"), 1);

    rig.send ({ Event (Event::VoiceOn { 7 }) });
    EXPECT_EQ (rig.tree.getProperty (ids::addressIndex), juce::var (1));
    EXPECT_EQ (static_cast<double> (rig.tree.getProperty ("voiceId")), 7.0);
}

TEST (EventMonitor, WithAListMissingItWritesNothingAtAll)
{
    for (const auto addressesMissing : { true, false })
    {
        // One list is left out at a time. The starting "__none" and tick 0 seen with both lists
        // must be absent too, not just the values from the event.
        MonitorRig rig (addressesMissing ? std::nullopt : std::optional (list ({ "" })),
                        addressesMissing ? std::optional (list ({ "midiNote" })) : std::nullopt);
        rig.send ({ Event (Event::NoteOn { 0, 60, 0.8f, 0 }) });
        EXPECT_FALSE (rig.tree.hasProperty (ids::addressIndex));
        EXPECT_FALSE (rig.tree.hasProperty (ids::tick));
        EXPECT_FALSE (rig.tree.hasProperty ("midiNote"));
    }
}
} // namespace
