#pragma once

#include "engine/event_queue.h"

#include <algorithm>
#include <cstdint>

namespace tolvin
{
/** The note mix-in of a monophonic, legato node: it walks one block's events
    of the node's events input, splits the block at the note events that
    count, and turns them into calls on the node. One note is held at a time:
    a note on while another is held only changes it, and only the note off of
    the held note's number ends it (other note offs neither end it nor split
    the block). Every other event is passed over. Times are clamped into the
    block first.

    Node (the deriving class) provides renderSegment (first, count), never
    with a count of 0, startNote (const Event::NoteOn&), changeNote (const
    Event::NoteOn&) and endNote(). Processing thread; allocates nothing. */
template <typename Node>
class NoteProcessor
{
protected:
    /** Walks the block of numSamples samples over the events. */
    void processNoteEvents (const EventQueue& events, std::int32_t numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        auto& node = static_cast<Node&> (*this);
        std::int32_t cursor = 0;
        const auto renderTo = [&] (const Event& event)
        {
            const auto time = std::max (clampEventTime (event.time, numSamples), cursor);
            if (time > cursor)
                node.renderSegment (cursor, time - cursor);
            cursor = time;
        };

        for (const auto& event : events)
        {
            if (const auto* on = event.as<Event::NoteOn>())
            {
                renderTo (event);
                if (noteHeld)
                    node.changeNote (*on);
                else
                    node.startNote (*on);
                heldNote = *on;
                noteHeld = true;
            }
            else if (const auto* off = event.as<Event::NoteOff>(); off != nullptr && isHeld (off->midiNote))
            {
                renderTo (event);
                node.endNote();
                heldNote = { off->voiceId, off->midiNote, off->velocity, heldNote.variation };
                noteHeld = false;
            }
        }
        if (cursor < numSamples)
            node.renderSegment (cursor, numSamples - cursor);
    }

    /** Forgets the held note (the owner's reset or first block). */
    void forgetHeldNote() noexcept { noteHeld = false; }

    /** Whether a note is held. */
    bool isNoteHeld() const noexcept { return noteHeld; }
    /** The held note, or the last one when none is held (its note off's fields then). */
    const Event::NoteOn& getHeldNote() const noexcept { return heldNote; }

private:
    bool isHeld (std::int32_t midiNote) const noexcept { return noteHeld && heldNote.midiNote == midiNote; }

    Event::NoteOn heldNote;
    bool noteHeld = false;
};
} // namespace tolvin
