/*
 * Checks how the note mix-in cuts a block into rendered segments around note events. A recording
 * class runs a list of events through it and turns every callback into a line of text, so one
 * comparison covers both the calls and their order. The held note lives on in the node between
 * runs, which several tests use by running a second block on the same object. Clearing the
 * recorded calls does not touch that note.
 */
#include "engine/note_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;

/** Writes down every call the mix-in makes. */
class Recorder final : public NoteProcessor<Recorder>
{
public:
    void run (std::vector<Event> list, std::int32_t numSamples)
    {
        EventQueue queue;
        for (auto& event : list)
            queue.push_back (std::move (event));
        processNoteEvents (queue, numSamples);
    }

    void renderSegment (std::int32_t first, std::int32_t count)
    {
        // Written as first sample plus length, so "render 10+10" covers samples 10 to 19.
        calls.push_back ("render " + std::to_string (first) + "+" + std::to_string (count));
    }
    void startNote (const Event::NoteOn& note) { calls.push_back ("start " + std::to_string (note.midiNote)); }
    void changeNote (const Event::NoteOn& note) { calls.push_back ("change " + std::to_string (note.midiNote)); }
    void endNote() { calls.push_back ("end"); }

    using NoteProcessor::forgetHeldNote;
    using NoteProcessor::getHeldNote;
    using NoteProcessor::isNoteHeld;

    std::vector<std::string> calls;
};

Event at (std::int32_t time, Event::Data data)
{
    Event event (data);
    event.time = time;
    return event;
}

Event on (std::int32_t time, std::int32_t note)
{
    // Note ons carry 7 and 0.5 where note offs carry 9 and 0.25, so a test can tell which of the
    // two last wrote the held note.
    return at (time, Event::NoteOn { 7, note, 0.5f, 3 });
}
Event off (std::int32_t time, std::int32_t note)
{
    return at (time, Event::NoteOff { 9, note, 0.25f });
}

TEST (NoteProcessor, LegatoNotesStartChangeAndEndOnlyAtTheHeldNotesOff)
{
    Recorder node;
    // The note off for 60 at sample 30 comes after 62 has taken over, so it is ignored and does
    // not split the segment from 20 to 40.
    node.run ({ on (10, 60), on (20, 62), off (30, 60), off (40, 62) }, 64);
    EXPECT_THAT (node.calls, ElementsAre ("render 0+10", "start 60", "render 10+10", "change 62", "render 20+20", "end",
                                          "render 40+24"));
    EXPECT_FALSE (node.isNoteHeld());
    EXPECT_EQ (node.getHeldNote().voiceId, 9) << "the note off's fields are kept";
    EXPECT_EQ (node.getHeldNote().velocity, 0.25f);
}

TEST (NoteProcessor, EventsAtOneSampleRenderNothingBetweenThem)
{
    Recorder node;
    // The first note on renders samples 0 to 4. The second finds nothing left to render before
    // sample 5, and since a note is already held it changes the note instead of starting one.
    node.run ({ on (5, 60), on (5, 64) }, 8);
    EXPECT_THAT (node.calls, ElementsAre ("render 0+5", "start 60", "change 64", "render 5+3"));
    EXPECT_TRUE (node.isNoteHeld());
    EXPECT_EQ (node.getHeldNote().midiNote, 64);
    EXPECT_EQ (node.getHeldNote().variation, 3);

    node.calls.clear();
    // The note being ended was started in the previous run, so this also shows that it is held
    // across blocks.
    node.run ({ off (0, 64) }, 8);
    EXPECT_THAT (node.calls, ElementsAre ("end", "render 0+8")) << "a note off at 0 renders nothing first";
}

TEST (NoteProcessor, OtherEventsNeitherSplitNorChangeTheNote)
{
    Recorder node;
    node.run ({ off (3, 60), at (4, Event::SharedPitch { 1.0f }), at (5, Event::VoiceOn { 1 }) }, 16);
    EXPECT_THAT (node.calls, ElementsAre ("render 0+16")) << "no note is held";

    // Starts a note first, because ignoring another number's note off means something only while a
    // note is held.
    node.run ({ on (0, 60) }, 16);
    node.calls.clear();
    node.run ({ off (6, 61), at (7, Event::AllNotesOff {}) }, 16);
    EXPECT_THAT (node.calls, ElementsAre ("render 0+16")) << "another number's note off";
    EXPECT_TRUE (node.isNoteHeld());

    // With the note forgotten, the off at 6 matches nothing and does not split, and the on at 8 is
    // a start and not a change.
    node.forgetHeldNote();
    node.calls.clear();
    node.run ({ off (6, 60), on (8, 60) }, 16);
    EXPECT_THAT (node.calls, ElementsAre ("render 0+8", "start 60", "render 8+8")) << "a forgotten note is not held";
}

TEST (NoteProcessor, TimesOutsideTheBlockActAtItsEndsAndAnEmptyBlockDoesNothing)
{
    Recorder node;
    // Time -4 acts at sample 0 and time 99 at sample 7, the last of the block, so one sample is
    // still rendered after the end.
    node.run ({ on (-4, 60), off (99, 60) }, 8);
    EXPECT_THAT (node.calls, ElementsAre ("start 60", "render 0+7", "end", "render 7+1"));

    node.calls.clear();
    // With no samples to render even the note on is dropped, so it does not become the held note.
    node.run ({ on (0, 60) }, 0);
    EXPECT_TRUE (node.calls.empty());
    EXPECT_FALSE (node.isNoteHeld());
}
} // namespace
