/*
 * Exercises event records from creation to delivery: kinds and their addresses, patterns that
 * select events, readers that fetch one number from an event, interned names, and the sorted queue
 * that inputs read. Custom names and addresses go through a view's intern pool, so equal texts
 * share one pointer. Event memory comes from the environment behind the view, which therefore has
 * to outlive the queues and events made from it.
 */
#include "engine/engine_environment.h"
#include "engine/engine_environment_view.h"
#include "engine/event_address.h"
#include "engine/event_property.h"
#include "engine/event_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;

struct EventRecord : ::testing::Test
{
    // The view keeps a pointer to the environment, so the environment is declared first and
    // destroyed last.
    EngineEnvironment environment;
    EngineEnvironmentView view { &environment, nullptr };

    Event withProperty (Event::Data data, const char* name, float value)
    {
        Event::Properties properties (&view.getEventMemory());
        properties.push_back ({ view.internString (name), value });
        return Event (data, std::move (properties));
    }
};

TEST_F (EventRecord, KindsStandInIndexOrderWithTheirAddresses)
{
    // A kind's index is also its place in builtInAddresses, so adding or moving a kind shifts the
    // entries after it, and both must change together.
    EXPECT_EQ (Event::numKinds, 14u);
    EXPECT_EQ (Event::kindIndex<Event::NoteOn>, 0u);
    EXPECT_EQ (Event::kindIndex<Event::VoiceController>, 10u);
    EXPECT_EQ (Event::kindIndex<Event::AllSoundsOff>, 12u);
    EXPECT_EQ (Event::kindIndex<Event::Custom>, 13u);
    EXPECT_EQ (Event (Event::SharedSustain {}).getKind(), 7u);
    EXPECT_EQ (Event::builtInAddresses[Event::kindIndex<Event::VoicePressure>], "/voice/pressure");
}

TEST_F (EventRecord, FromStringRecognisesOnlyTheExactBuiltInTexts)
{
    for (const auto& address : Event::builtInAddresses)
    {
        // The copy has storage of its own, so a match has to compare characters. The result is
        // compared as a pointer and must be the built-in text itself, not the copy.
        const std::string copy (address);
        EXPECT_EQ (EventAddress::fromString (copy), address.data()) << copy;
    }
    for (const auto* other : { "/Note/On", "/note/on/", "", "/u/x", "/note" })
        EXPECT_EQ (EventAddress::fromString (other), nullptr) << other;
}

TEST_F (EventRecord, PatternsMatchAnyTheirKindOrTheirCustomAddress)
{
    const Event noteOn (Event::NoteOn { 0, 60, 0.5f, 0 });
    const Event noteOff (Event::NoteOff { 0, 60, 0.5f });
    const Event trigger (Event::Custom { view.internString ("/u/trigger"), {} });
    const Event other (Event::Custom { view.internString ("/u/other"), {} });

    // An empty pattern takes all four events, a built-in address its kind, and other text a custom
    // event with that address. "/note/on/" and "/NOTE/ON" are not built-in texts, and none of
    // these events carries them as a custom address.
    const struct
    {
        const char* text;
        bool noteOn, noteOff, trigger, other;
    } cases[] = {
        { "", true, true, true, true },
        { "/note/on", true, false, false, false },
        { "/u/trigger", false, false, true, false },
        { "/note/on/", false, false, false, false },
        { "/NOTE/ON", false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto pattern = EventAddress::fromText (c.text, view);
        EXPECT_EQ (pattern.matches (noteOn), c.noteOn);
        EXPECT_EQ (pattern.matches (noteOff), c.noteOff);
        EXPECT_EQ (pattern.matches (trigger), c.trigger);
        EXPECT_EQ (pattern.matches (other), c.other);
    }
    EXPECT_TRUE (EventAddress().matches (trigger));
}

TEST_F (EventRecord, ReadersTakeFieldsThenTheFirstCustomPropertyOfTheName)
{
    const auto note = Event (Event::NoteOn { 3, 60, 0.8f, 2 });
    const auto voiceOn = Event (Event::VoiceOn { 4 });
    // VoicePitch has a voiceId field, here empty. The field still comes first, so the reader finds
    // no value and does not turn to the custom property of 9.0.
    const auto pitchWithoutVoice = withProperty (Event::VoicePitch { 0.25f, std::nullopt }, "voiceId", 9.0f);
    const auto pitchOfVoice = Event (Event::VoicePitch { 0.25f, 5 });
    const auto shared = Event (Event::SharedPitch { 0.5f });
    const auto controller = Event (Event::SharedController { 0.1f, 7 });
    auto bent = withProperty (Event::NoteOn { 0, 61, 1.0f, 0 }, "u/bend", 2.0f);
    bent.properties.push_back ({ view.internString ("u/bend"), 3.0f });
    // VoiceOn has no midiNote field, so the custom property of that name is read and gives 72.
    const auto midiNoteAsCustom = withProperty (Event::VoiceOn { 1 }, "midiNote", 72.0f);

    const struct
    {
        const char* name;
        const Event& event;
        std::optional<float> expected;
    } cases[] = {
        { "midiNote", note, 60.0f },
        { "velocity", note, 0.8f },
        { "variation", note, 2.0f },
        { "voiceId", note, 3.0f },
        { "midiNote", voiceOn, std::nullopt },
        { "midiNote", midiNoteAsCustom, 72.0f },
        { "voiceId", pitchWithoutVoice, std::nullopt },
        { "voiceId", pitchOfVoice, 5.0f },
        { "voiceId", shared, std::nullopt },
        { "value", shared, 0.5f },
        { "index", controller, 7.0f },
        { "u/bend", bent, 2.0f },
        { "u/bend", note, std::nullopt },
        { "fadeTime", note, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (EventProperty (c.name, view).read (c.event), c.expected);
    }
    EXPECT_EQ (EventProperty().read (note), std::nullopt);
}

TEST_F (EventRecord, InternedTextsAreOnePointerEach)
{
    const std::string first ("u/a long name that no short string holds inline");
    const auto* pooled = view.internString (first);
    // The pool grows by 100 entries here, and the pointer taken before must stay valid through
    // that.
    for (int i = 0; i < 100; ++i)
        view.internString ("u/filler " + std::to_string (i));

    EXPECT_EQ (view.internString (std::string (first)), pooled);
    EXPECT_STREQ (pooled, first.c_str());
    EXPECT_NE (view.internString ("u/a"), view.internString ("u/b"));
    EXPECT_EQ (EngineEnvironmentView {}.internString ("x"), EngineEnvironmentView {}.internString ("x"))
        << "nodes built outside an engine share one pool";
}

TEST_F (EventRecord, SortedInsertionKeepsTheOrderOfEqualTimes)
{
    EventQueue queue (&view.getEventMemory());
    auto at = [] (std::int32_t time, std::int32_t tag)
    {
        Event event (Event::NoteOn { tag, 60, 1.0f, 0 });
        event.time = time;
        return event;
    };
    // The second number tags the order of insertion. Tag 4, with time 3, arrives after the three
    // events at time 5 and still goes in front of them, while tags 1, 2 and 3 keep their order
    // because a new event goes behind those of equal time.
    for (const auto& event : { at (0, 0), at (5, 1), at (5, 2), at (5, 3), at (3, 4), at (7, 5) })
        ASSERT_TRUE (insertEventSorted (queue, event));

    std::vector<std::pair<std::int32_t, std::int32_t>> order;
    for (const auto& event : queue)
        order.emplace_back (event.time, event.as<Event::NoteOn>()->voiceId);
    EXPECT_THAT (order, ElementsAre (std::pair (0, 0), std::pair (3, 4), std::pair (5, 1), std::pair (5, 2),
                                     std::pair (5, 3), std::pair (7, 5)));
}

TEST_F (EventRecord, CopiesKeepTheirPropertiesOnTheSourceResource)
{
    EventQueue queue (&view.getEventMemory());
    const auto event = withProperty (Event::NoteOn {}, "u/x", 1.0f);
    ASSERT_TRUE (insertEventSorted (queue, event));
    // Copying a container with a polymorphic allocator falls back to the default resource by
    // itself, so the copy in the queue has to be given the environment's memory.
    EXPECT_EQ (queue[0].properties.get_allocator().resource(), &environment.getRealtimeMemory());
    EXPECT_EQ (queue[0].properties[0].name, event.properties[0].name);
}

TEST_F (EventRecord, InsertionsThatMemoryCannotServeAreDroppedAndTheQueueStays)
{
    EngineEnvironment small { 4096 };
    const EngineEnvironmentView smallView { &small, nullptr };
    EventQueue queue (&smallView.getEventMemory());

    int dropped = 0;
    for (int i = 0; i < 10'000; ++i)
    {
        Event event (Event::NoteOn { 0, i % 128, 1.0f, 0 });
        event.time = i;
        if (! insertEventSorted (queue, event))
            ++dropped;
    }

    EXPECT_GT (dropped, 0);
    // An attempt either adds one event or is counted as dropped, so a failed insertion leaves no
    // extra entry behind. Times rise with i and are distinct, which lets the order check below be
    // strict.
    EXPECT_EQ (queue.size() + static_cast<std::size_t> (dropped), 10'000u);
    for (std::size_t i = 1; i < queue.size(); ++i)
        ASSERT_LT (queue[i - 1].time, queue[i].time);
}

TEST (EventsInputs, AnUnconnectedInputReadsTheSharedEmptyQueue)
{
    // One shared empty queue lets getSourceEvents return a reference before a connection exists.
    EventsInput first { "a" }, second { "b" };
    EXPECT_TRUE (first.getSourceEvents().empty());
    EXPECT_EQ (&first.getSourceEvents(), &second.getSourceEvents());

    EventQueue events;
    events.push_back (Event (Event::AllNotesOff {}));
    const EventsOutput output { "out", &events };
    // The output holds the address of events and the input then reads that queue directly, so the
    // queue must live as long as the input uses it.
    first.connect (output);
    EXPECT_EQ (&first.getSourceEvents(), &events) << "read in place, not copied";
}
} // namespace
