#pragma once

#include "nodes/events/events_node_types.h"
#include "tests/support/engine/node_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvin::test
{
/** The rate the family's tests run at. */
inline constexpr double eventsTestRate = 48000.0;

/** An event at a sample of the run. */
inline Event at (std::int32_t time, Event::Data data)
{
    Event event (data);
    event.time = time;
    return event;
}

inline Event noteOn (std::int32_t time, std::int32_t note = 60, float velocity = 1.0f)
{
    return at (time, Event::NoteOn { 0, note, velocity, 0 });
}

inline Event noteOff (std::int32_t time, std::int32_t note = 60)
{
    return at (time, Event::NoteOff { 0, note, 0.0f });
}

/** A node of the family's table fed on its events input alone. */
inline NodeRig makeEventsRig (std::string_view type, const std::vector<Setting>& settings = {})
{
    return NodeRig (eventsNodeTypes, type, { { ids::eventsIn } }, eventsTestRate, settings);
}

/** The node's "audioOut" over length samples of the events, in blocks of the given lengths. */
inline std::vector<float> renderAudioOut (NodeRig& rig, std::vector<Event> events, std::size_t length,
                                          std::initializer_list<std::size_t> blocks = { NodeRig::maxBlockSize })
{
    return rig.process ({}, blocks, EventFeed { { "eventsIn", std::move (events) } }, length).at ("audioOut")[0];
}

/** A note-driven type of the family's table under test. */
struct NoteDrivenType
{
    std::string_view name;

    /** Its rig, fed on its events input alone. */
    NodeRig make (const std::vector<Setting>& settings = {}) const { return makeEventsRig (name, settings); }

    /** Its "audioOut" and finished state over the events in blocks of 64;
        blocks of 1 and 7 must give the same samples and state. */
    std::pair<std::vector<float>, int> renderInEverySplit (const std::vector<Setting>& settings,
                                                           const std::vector<Event>& events, std::size_t length) const
    {
        auto reference = make (settings);
        const auto out = renderAudioOut (reference, events, length, { 64 });
        const auto state = reference.node->getFinishedState();
        for (const auto split : { std::size_t { 1 }, std::size_t { 7 } })
        {
            auto rig = make (settings);
            EXPECT_EQ (renderAudioOut (rig, events, length, { split }), out) << "blocks of " << split;
            EXPECT_EQ (rig.node->getFinishedState(), state) << "blocks of " << split;
        }
        return { out, state };
    }
};
} // namespace tolvin::test
