/*
 * Feeds events to control nodes and checks the samples they render, then checks a node that writes
 * note events itself. On the usual path a rig builds the node with its settings, renderAudioOut
 * plays the event list through it in blocks, and the test reads samples on both sides of an event.
 * Rows of a table get their own rig, because nodes carry a level, ramp or held note from block to
 * block.
 */
#include "tests/nodes/events/note_rig.h"
#include "tests/support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace tolvin;
using test::EventFeed;
using test::NodeRig;

using test::at;
using test::makeEventsRig;
using test::noteOff;
using test::noteOn;
using test::renderAudioOut;
constexpr auto rate = test::eventsTestRate;

TEST (FrequencyStream, NotesGiveTheirFrequencyFromTheirSampleOn)
{
    // Twelve notes double the frequency, so 81 gives 880 and 57 gives 220. Note 1000 counts as
    // 127, 58 notes above 69: 440 * 2^(58/12), about 12544 Hz.
    const struct
    {
        std::int32_t note;
        float frequency;
    } cases[] = { { 69, 440.0f },
                  { 81, 880.0f },
                  { 57, 220.0f },
                  { 1000, static_cast<float> (440.0 * std::pow (2.0, (127 - 69) / 12.0)) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        auto rig = makeEventsRig ("FrequencyStream");
        const auto out = renderAudioOut (rig, { noteOn (10, c.note) }, 64, { 64 });
        EXPECT_EQ (out[9], 440.0f) << "the samples before the event keep the old value";
        EXPECT_FLOAT_EQ (out[10], c.frequency) << "a note from a script is limited to 127";
        EXPECT_EQ (out[63], out[10]);
    }
}

TEST (EventTimes, TimesOutsideTheBlockActAtItsEnds)
{
    // Out-of-range events are moved, not dropped. Time -3 acts at sample 0; time 13 in a block of
    // 8 acts at sample 7, so samples 0 to 6 keep 440.
    const struct
    {
        std::int32_t time;
        std::size_t firstChanged;
    } cases[] = { { -3, 0 }, { 8 + 5, 7 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        auto rig = makeEventsRig ("FrequencyStream");
        // The queue is wired straight to the input, past renderAudioOut, and the output holds its
        // address, so both must live until the node has processed.
        EventQueue faulty;
        faulty.push_back (noteOn (c.time, 81));
        const EventsOutput output { "faulty", &faulty };
        dynamic_cast<EventsInput&> (*rig.node->getPorts().front()).connect (output);
        rig.graph.beginBlock (8);
        rig.node->processWithPorts ({ 8 });
        const auto* samples = rig.node->getMainOutput()->getReadPointer (0);
        for (std::size_t s = 0; s < 8; ++s)
            EXPECT_EQ (samples[s], s < c.firstChanged ? 440.0f : 880.0f) << s;
    }
}

TEST (EventWalk, BlockSplitsGiveTheSameOutput)
{
    // Events share samples 5, 70 and 100, so list order counts: at 5 the notes overlap, at 70 the
    // old note ends before the next starts. Time 70 is offset 6 in a block of 64 but offset 0 in a
    // block of 7.
    const std::vector<Event> events { noteOn (0, 60, 0.5f),
                                      noteOn (5, 62),
                                      noteOff (5, 60),
                                      noteOff (70, 62),
                                      noteOn (70, 64, 0.75f),
                                      at (100, Event::SharedPitch { 0.5f }),
                                      at (100, Event::VoicePitch { -1.0f, 3 }),
                                      noteOn (130, 67) };
    for (const auto type : { "FrequencyStream", "VolumeStream", "FrequencyOffsetStream", "GlideOffset" })
    {
        SCOPED_TRACE (type);
        // A glide of 0.001 s lasts 48 samples, so the one begun at 5 fits in the first block of
        // 64, while blocks of 7 cut it and its progress must carry over.
        const std::vector<test::Setting> settings =
            std::string_view (type) == "GlideOffset"             ? std::vector<test::Setting> { { "time", 0.001 } }
            : std::string_view (type) == "FrequencyOffsetStream" ? std::vector<test::Setting> { { "range", 2.0 } }
                                                                 : std::vector<test::Setting> {};
        auto whole = makeEventsRig (type, settings);
        const auto reference = renderAudioOut (whole, events, 192, { 64 });
        for (const auto split : { std::size_t { 1 }, std::size_t { 7 } })
        {
            // The comparison is exact, so even a rounding difference between the splits fails.
            auto rig = makeEventsRig (type, settings);
            EXPECT_EQ (renderAudioOut (rig, events, 192, { split }), reference) << split;
        }
    }
}

TEST (VolumeStream, APhraseKeepsTheGainOfItsFirstNote)
{
    auto rig = makeEventsRig ("VolumeStream");
    // Velocity 0.5 gives 0.5 * 0.5 = 0.25. Note 62 starts while 60 is held, so its velocity is
    // ignored; no note is held from 30 on, so the one at 40 opens a new phrase.
    const auto out = renderAudioOut (
        rig, { noteOn (0, 60, 0.5f), noteOn (10, 62, 1.0f), noteOff (20, 60), noteOff (30, 62), noteOn (40, 64, 1.0f) },
        64);
    EXPECT_FLOAT_EQ (out[0], 0.25f);
    EXPECT_FLOAT_EQ (out[15], 0.25f) << "a second note of the phrase keeps the gain";
    EXPECT_FLOAT_EQ (out[35], 0.25f) << "the level stays after the phrase ends";
    EXPECT_FLOAT_EQ (out[40], 1.0f);
}

TEST (VolumeStream, SensitivityShapesTheGain)
{
    // The first three rows fit (1 - sensitivity) + sensitivity * velocity * velocity: 0.5 + 0.5 *
    // 0.25 = 0.625. Velocity 0 is an exception and stays silent even at sensitivity 0, where the
    // formula would give 1.
    const struct
    {
        double sensitivity;
        float velocity, gain;
    } cases[] = { { 1.0, 0.5f, 0.25f },
                  { 0.5, 0.5f, 0.625f },
                  { 0.0, 0.1f, 1.0f },
                  { 0.0, 0.0f, 0.0f },
                  { 1.0, std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sensitivity);
        auto rig = makeEventsRig ("VolumeStream", { { "sensitivity", c.sensitivity } });
        EXPECT_FLOAT_EQ (renderAudioOut (rig, { noteOn (0, 60, c.velocity) }, 8)[7], c.gain);
    }
}

TEST (FrequencyOffsetStream, APitchRampsToItsValueTimesRangeOverAMillisecond)
{
    auto rig = makeEventsRig ("FrequencyOffsetStream", { { "range", 2.0 } });
    // The target is 0.5 * 2.0 = 1.0 and sample n holds (n + 1) / 48, so the ramp takes its first
    // step on the event's own sample.
    const auto out = renderAudioOut (
        rig,
        { at (0, Event::SharedPitch { 0.5f }), at (60, Event::SharedPitch { std::numeric_limits<float>::infinity() }) },
        100);
    EXPECT_FLOAT_EQ (out[0], 1.0f / 48.0f);
    EXPECT_LT (out[46], 1.0f);
    EXPECT_EQ (out[47], 1.0f) << "48 samples at 48 kHz";
    EXPECT_EQ (out[99], 1.0f) << "a value that is not finite is ignored";
}

TEST (GlideOffset, GlidesFromThePreviousNoteOverTheTime)
{
    // Offsets are in semitones from the new note: 60 to 64 starts at -4 and rises to 0. In the
    // last two rows the old note ends first at the same sample; that gap cancels the glide only
    // with resetBetweenChords on.
    const struct
    {
        double time, resetBetweenChords;
        std::vector<Event> second;
        float first;
    } cases[] = {
        { 0.1, 0.0, { noteOn (0, 64) }, -4.0f },
        { 0.0, 0.0, { noteOn (0, 64) }, 0.0f },
        { 0.1, 1.0, { noteOff (0, 60), noteOn (0, 64) }, 0.0f },
        { 0.1, 0.0, { noteOff (0, 60), noteOn (0, 64) }, -4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.time << " " << c.resetBetweenChords);
        auto rig =
            makeEventsRig ("GlideOffset", { { "time", c.time }, { "resetBetweenChords", c.resetBetweenChords } });
        auto events = c.second;
        for (auto& event : events)
            event.time += 128;
        events.insert (events.begin(), noteOn (0, 60));
        const auto out = renderAudioOut (rig, events, 128 + 4900);
        EXPECT_EQ (out[127], 0.0f);
        // One glide step is 4 / 4800, about 0.0008, so the tolerance allows for a first step
        // already taken.
        EXPECT_NEAR (out[128], c.first, 0.001f);
        EXPECT_EQ (out[128 + 4799], 0.0f) << "0 after 4800 samples";
        if (c.first != 0.0f)
        {
            EXPECT_LT (out[128 + 4798], 0.0f);
        }
    }
}

TEST (NoteGenerator, PlaysTheNoteWhilePlayIsOn)
{
    NodeRig rig (eventsNodeTypes, "NoteGenerator", std::vector<test::RigInput> {}, rate,
                 { { "play", 1 }, { "note", 64 } });
    rig.process ({}, { 16 }, {}, 32);
    auto& written = rig.writtenEvents["eventsOut"];
    ASSERT_EQ (written.size(), 1u) << "one note on, nothing in the following blocks";
    EXPECT_EQ (written[0].as<Event::NoteOn>()->midiNote, 64);

    // Later process calls add to this same list, so it is emptied to count one change at a time.
    written.clear();
    rig.set ("note", 65);
    rig.process ({}, { 16 }, {}, 16);
    ASSERT_EQ (written.size(), 2u);
    EXPECT_EQ (written[0].as<Event::NoteOff>()->midiNote, 64);
    EXPECT_EQ (written[1].as<Event::NoteOn>()->midiNote, 65);
    EXPECT_EQ (written[1].time, 0);

    written.clear();
    rig.set ("play", 0);
    rig.process ({}, { 16 }, {}, 16);
    ASSERT_EQ (written.size(), 1u);
    EXPECT_EQ (written[0].as<Event::NoteOff>()->midiNote, 65);
}

// A void argument leaves its property off the tree; an empty string is not void and is still set.
DataTree propertyStreamTree (const juce::var& property, const juce::var& address)
{
    DataTree tree (ids::Node, { { ids::nodeType, "PropertyStream" } });
    if (! property.isVoid())
        tree.setProperty (ids::property, property, nullptr);
    if (! address.isVoid())
        tree.setProperty (ids::address, address, nullptr);
    return tree;
}

TEST (PropertyStream, TakesThePropertyOfTheSelectedEvents)
{
    const std::vector<Event> events { noteOn (0, 60, 0.5f), noteOff (10, 60), at (20, Event::VoiceOn { 1 }) };
    // The samples read lie between the events at 0, 10 and 20. With no address the note off
    // replaces the velocity, with "/note/on" the 0.5 holds, and an empty address selects like an
    // absent one. A numeric address is reported, then treated as absent.
    const struct
    {
        juce::var property, address;
        float at5, at15, at25;
        const char* error;
    } cases[] = {
        { "velocity", {}, 0.5f, 0.0f, 0.0f, nullptr },
        { "velocity", "/note/on", 0.5f, 0.5f, 0.5f, nullptr },
        { "voiceId", "", 0.0f, 0.0f, 1.0f, nullptr },
        { {}, {}, 0.0f, 0.0f, 0.0f, "PropertyStream 'node' requires a non-empty string value for 'property'" },
        { "velocity", 3, 0.5f, 0.0f, 0.0f, "PropertyStream 'node' requires a string value or nil for 'address'" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property.toString() + " " + c.address.toString());
        const test::LuaLogCapture log;
        auto rig = makeEventsRig ("PropertyStream");
        rig.tree = propertyStreamTree (c.property, c.address);
        // The name must be set before the node is built, since the errors quote it. The new node
        // then needs its own buffers, event connection and prepare call, as the rig's setup was
        // for the node it replaces.
        rig.tree.setProperty (ids::objectName, "node", nullptr);
        rig.node = std::make_unique<PropertyStream> (
            NodeCreationArguments { rig.tree, rig.resources.resources, EngineEnvironmentView {}, nullptr });
        rig.graph.assignBuffers (*rig.node);
        rig.connectEvents (dynamic_cast<EventsInput&> (*rig.node->getPorts().front()));
        rig.graph.prepare (*rig.node, rate);
        const auto out = renderAudioOut (rig, events, 32);
        EXPECT_EQ (out[5], c.at5);
        EXPECT_EQ (out[15], c.at15);
        EXPECT_EQ (out[25], c.at25);
        if (c.error != nullptr)
        {
            EXPECT_EQ (log.count (c.error), 1);
        }
    }
}
} // namespace
