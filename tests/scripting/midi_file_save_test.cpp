/*
 * Saves Lua tables as MIDI files and checks the messages written, the errors reported and what is
 * left on disk. Each test passes Lua text to the fixture's saveTable, which answers with the
 * success flag, a space and the message, so "true " means a save without one. Saved files are read
 * back through savedEvents as one string per message, or compared byte by byte. The parameterised
 * suites take one track of events or one faulty table per case; the other tests cover the default
 * division, a round trip, replaced targets, path limits and script errors.
 */
#include "tests/scripting/midi_file_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using test::MidiBytes;
using test::standardMidiFile;

class MidiFileSave : public test::MidiFileFixture
{
protected:
    /** Saves one track of the events (Lua text) at 480 ticks per quarter note;
        returns its messages, the end of track left out. */
    std::vector<std::string> savedTrack (const std::string& events)
    {
        // The division is fixed at 480, so an expected tick is the position in beats times 480:
        // 0.5 gives 240.
        EXPECT_EQ (saveTable ("out.mid", "{ ticksPerQuarterNote = 480, tracks = { { events = { " + events + " } } } }"),
                   "true ");
        auto saved = savedEvents ("out.mid");
        // Not an ASSERT, because googletest's fatal assertions can't be used in a function that
        // returns a value; the if below keeps back and pop_back off an empty vector.
        EXPECT_FALSE (saved.empty());
        if (! saved.empty())
        {
            // ff 2f 00 is the end-of-track event, eight characters as text. Only that tail is
            // compared, so its tick is free to vary.
            EXPECT_EQ (saved.back().substr (saved.back().size() - 8), "ff 2f 00");
            saved.pop_back();
        }
        return saved;
    }
};

struct WriteCase
{
    // Fields left out take defaults that the cases rely on: channel 1, full velocity (7f) for both
    // ends of a '/note', but 40 hex for an unmatched note-on.
    const char* events; // Lua table constructors
    // Each string holds the track number from 1, the tick from the start of the track and the
    // bytes in hex: "1 480 80 3c 7f" is a note-off for note 60 at tick 480.
    std::vector<std::string> messages;
};

void PrintTo (const WriteCase& c, std::ostream* out)
{
    *out << c.events;
}

class MidiFileWrite : public MidiFileSave, public ::testing::WithParamInterface<WriteCase>
{
};

// '/trackEnd' adds no string, as it only places the event that savedTrack strips. Where two notes
// overlap, the note-off put in has velocity 0, and the first note's own one still follows at tick
// 480.
TEST_P (MidiFileWrite, EventTablesBecomeTheirMessages)
{
    // Messages come sorted by tick, and those on one tick keep their table order. A negative
    // earliest time moves to 0 and the later event with it: 559240 beats * 480 is 268435200, just
    // under the 268435455 that a four-byte delta time can hold.
    EXPECT_EQ (savedTrack (GetParam().events), GetParam().messages);
}

// Values from 0 to 1 scale to 127 and round (0.5 is 63.5, so 40 hex); sustain clamps outside that
// and takes NaN as 0. Note and controller numbers keep seven bits: 188 becomes 60, 135 becomes 7.
// Pitch wraps in 14 bits: 1.5 maps to 1.25 * 16383, about 20479, less 16384 is 4095, sent low bits
// first as 7f 1f. Infinity gives the centre. Time signature denominators become powers of two, 3
// going up to 4. Tempo is 60000000 / bpm microseconds, clamped to 1 and ffffff hex. '/tempo' and
// '/genericMidi' ignore the channel.
INSTANTIATE_TEST_SUITE_P (
    Cases, MidiFileWrite,
    ::testing::Values (
        WriteCase { "{ address = '/note', posBeats = 0, midiNote = 60, lenBeats = 1 }",
                    { "1 0 90 3c 7f", "1 480 80 3c 7f" } },
        WriteCase { "{ address = '/note', posBeats = 0.5, midiChannel = 16, midiNote = 188, lenBeats = 0.25, "
                    "velocity = 0.5, velocityOff = 0 }",
                    { "1 240 9f 3c 40", "1 360 8f 3c 00" } },
        WriteCase { "{ address = '/note/unmatched/on', posBeats = 0, midiNote = 60 }, "
                    "{ address = '/note/unmatched/off', posBeats = 1, midiNote = 60, velocity = 1, midiChannel = 2.0 }",
                    { "1 0 90 3c 40", "1 480 81 3c 7f" } },
        WriteCase { "{ address = '/shared/sustain', posBeats = 0, value = 0.5 }, "
                    "{ address = '/shared/sustain', posBeats = 0, value = -1 }, "
                    "{ address = '/shared/sustain', posBeats = 0, value = 2 }, "
                    "{ address = '/shared/sustain', posBeats = 0, value = 0/0 }, "
                    "{ address = '/shared/sustain', posBeats = 0 }",
                    { "1 0 b0 40 40", "1 0 b0 40 00", "1 0 b0 40 7f", "1 0 b0 40 00", "1 0 b0 40 00" } },
        WriteCase {
            "{ address = '/shared/pitch', posBeats = 0, value = -1 }, "
            "{ address = '/shared/pitch', posBeats = 0, value = 0 }, "
            "{ address = '/shared/pitch', posBeats = 0, value = 1 }, "
            "{ address = '/shared/pitch', posBeats = 0, value = 1.5 }, "
            "{ address = '/shared/pitch', posBeats = 0, value = -1.5 }, "
            "{ address = '/shared/pitch', posBeats = 0, value = 1/0 }",
            { "1 0 e0 00 00", "1 0 e0 00 40", "1 0 e0 7f 7f", "1 0 e0 7f 1f", "1 0 e0 00 60", "1 0 e0 00 40" } },
        WriteCase { "{ address = '/shared/controller', posBeats = 0, index = 135, value = 1 }, "
                    "{ address = '/shared/pressure', posBeats = 2, value = 0.25, midiChannel = 3 }",
                    { "1 0 b0 07 7f", "1 960 d2 20" } },
        WriteCase { "{ address = '/timeSig', posBeats = 0, numerator = 3, denominator = 4 }, "
                    "{ address = '/timeSig', posBeats = 0, numerator = 7, denominator = 3 }, "
                    "{ address = '/timeSig', posBeats = 0, numerator = 5, denominator = 1 << 40 }, "
                    "{ address = '/tempo', posBeats = 0, bpm = 120, midiChannel = 0 }, "
                    "{ address = '/tempo', posBeats = 0, bpm = 1e-9 }, "
                    "{ address = '/tempo', posBeats = 0, bpm = 1e300 }",
                    { "1 0 ff 58 04 03 02 01 60", "1 0 ff 58 04 07 02 01 60", "1 0 ff 58 04 05 28 01 60",
                      "1 0 ff 51 03 07 a1 20", "1 0 ff 51 03 ff ff ff", "1 0 ff 51 03 00 00 01" } },
        WriteCase { "{ address = '/name', posBeats = 0, text = 'Bass \\xC3\\xA9' }, "
                    "{ address = '/genericMidi', posBeats = 0, bytes = '\\xC0\\x05', midiChannel = 99 }, "
                    "{ address = '/trackEnd', posBeats = 1 }",
                    { "1 0 ff 03 07 42 61 73 73 20 c3 a9", "1 0 c0 05" } },
        WriteCase { "{ address = '/shared/pressure', posBeats = 1, value = 1 }, "
                    "{ address = '/shared/pressure', posBeats = 0, value = 0 }, "
                    "{ address = '/shared/sustain', posBeats = 1, value = 0 }",
                    { "1 0 d0 00", "1 480 d0 7f", "1 480 b0 40 00" } },
        // The farthest times apart that a file holds between two events.
        WriteCase { "{ address = '/shared/pressure', posBeats = 279620, value = 1 }, "
                    "{ address = '/shared/pressure', posBeats = -279620, value = 0 }",
                    { "1 0 d0 00", "1 268435200 d0 7f" } },
        // The first note ends where the second begins, with a note-off made for it.
        WriteCase { "{ address = '/note', posBeats = 0, midiNote = 60, lenBeats = 1 }, "
                    "{ address = '/note', posBeats = 0.5, midiNote = 60, lenBeats = 1 }",
                    { "1 0 90 3c 7f", "1 240 80 3c 00", "1 240 90 3c 7f", "1 480 80 3c 7f", "1 720 80 3c 7f" } }));

// The track has no messages but still has a length: its end lands on tick 960, so the default
// shows in the scaling of times as well as in the header.
TEST_F (MidiFileSave, ATableWithoutATimeDivisionIsWrittenAt960)
{
    EXPECT_EQ (saveTable ("plain.mid", "{ tracks = { { events = { { address = '/trackEnd', posBeats = 1 } } } } }"),
               "true ");
    int division = 0;
    EXPECT_EQ (savedEvents ("plain.mid", &division), (std::vector<std::string> { "1 960 ff 2f 00" }));
    EXPECT_EQ (division, 960);
}

TEST_F (MidiFileSave, ALoadedFileIsWrittenBackAsItWas)
{
    // Equal bytes need a source laid out the way the writer does it, so each event has its own
    // status byte. Delta times above 127 take two bytes: 0x83 0x60 is 3 * 128 + 96 = 480 ticks,
    // and 0x81 0x70 is 240. Note 60 is closed while note 64 stays open to the end of its track, so
    // both kinds make the trip.
    const MidiBytes original =
        standardMidiFile (480, { { 0,   0xff, 0x03, 4,    'L', 'e', 'a', 'd',  0, 0xff, 0x51, 3,    0x07, 0xa1, 0x20,
                                   0,   0xff, 0x58, 4,    4,   2,   1,   96,   0, 0xb0, 64,   127,  0,    0x90, 60,
                                   100, 0x83, 0x60, 0x80, 60,  0,   0,   0xe0, 0, 0x40, 0,    0xff, 0x2f, 0 },
                                 { 0, 0xc1, 5, 0x81, 0x70, 0x91, 64, 127, 0, 0xd1, 32, 0x81, 0x70, 0xff, 0x2f, 0 } });
    writeFile ("source.mid", original);
    ASSERT_EQ (loadFile ("source.mid"), "true ");
    // The Lua text is the name loaded, the table from the load above, which is why a failed load
    // ends the test.
    EXPECT_EQ (saveTable ("copy.mid", "loaded"), "true ");

    juce::MemoryBlock copy;
    ASSERT_TRUE (user().getChildFile ("copy.mid").loadFileAsData (copy));
    // Read as unsigned char so that 0x90 becomes 144 and not a negative int.
    EXPECT_EQ (std::vector<int> (static_cast<const unsigned char*> (copy.getData()),
                                 static_cast<const unsigned char*> (copy.getData()) + copy.getSize()),
               original);
}

struct ErrorCase
{
    std::string midiTable;
    const char* message;
};

/** A MIDI table of one track with the one event. */
std::string inOneTrack (const char* event)
{
    // The table sets no ticksPerQuarterNote, so its times scale by the default 960, which decides
    // the range cases.
    return std::string ("{ tracks = { { events = { ") + event + " } } } }";
}

void PrintTo (const ErrorCase& c, std::ostream* out)
{
    *out << c.message;
}

class MidiFileConversionError : public MidiFileSave, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P (MidiFileConversionError, LeavesTheTargetAsItWas)
{
    // Old content shows whether the target was touched: a save that opened it before converting
    // would lose this text.
    user().getChildFile ("keep.mid").replaceWithText ("old");
    EXPECT_EQ (saveTable ("keep.mid", GetParam().midiTable), std::string ("false ") + GetParam().message);
    EXPECT_EQ (user().getChildFile ("keep.mid").loadFileAsString(), "old");
    // Folders and files both count, so a temporary file left behind by the failed save would make
    // this 2.
    EXPECT_EQ (
        user().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(),
        1);
}

// Some tables hold two faults: a non-string address is reported despite its channel 0, and a
// controller's wrongly typed 'value' comes before its missing 'index'. Numeric strings such as
// '480' and '120' are not converted. At the default 960, -140000 beats is -134400000 ticks and out
// of range, while the write suite's -279620 beats at 480 is -134217600 and accepted. 'bpm' must be
// finite and above 0, so zero, negative, infinite and NaN values share one message.
INSTANTIATE_TEST_SUITE_P (
    Errors, MidiFileConversionError,
    ::testing::Values (
        ErrorCase { "nil", "MIDI table has no 'tracks' sub-table." },
        ErrorCase { "{}", "MIDI table has no 'tracks' sub-table." },
        ErrorCase { "{ tracks = 'all' }", "MIDI table has no 'tracks' sub-table." },
        ErrorCase { "{ tracks = { 1 } }", "MIDI table has a 'track' element that is not a table." },
        ErrorCase { "{ tracks = { { events = {} }, {} } }", "MIDI track table has no 'events' sub-table." },
        ErrorCase { "{ tracks = { { events = { true } } } }", "MIDI has an 'event' element that is not a table." },
        ErrorCase { "{ ticksPerQuarterNote = 0, tracks = {} }",
                    "MIDI table has a 'ticksPerQuarterNote' outside 1 to 32767." },
        ErrorCase { "{ ticksPerQuarterNote = 32768, tracks = {} }",
                    "MIDI table has a 'ticksPerQuarterNote' outside 1 to 32767." },
        ErrorCase { "{ ticksPerQuarterNote = 480.5, tracks = {} }",
                    "MIDI table has a 'ticksPerQuarterNote' outside 1 to 32767." },
        ErrorCase { "{ ticksPerQuarterNote = '480', tracks = {} }",
                    "MIDI table has a 'ticksPerQuarterNote' outside 1 to 32767." },
        ErrorCase { inOneTrack ("{ address = '/note', posBeats = 0, midiNote = 60, lenBeats = 1, midiChannel = 0 }"),
                    "MIDI event table has a 'midiChannel' less than 1." },
        ErrorCase { inOneTrack ("{ address = '/shared/pitch', posBeats = 0, midiChannel = 17 }"),
                    "MIDI event table has a 'midiChannel' greater than 16." },
        ErrorCase { inOneTrack ("{ address = '/shared/pitch', posBeats = 0, midiChannel = 1.5 }"),
                    "MIDI event table has a 'midiChannel' that is not an integer." },
        ErrorCase { inOneTrack ("{ posBeats = 0 }"), "MIDI event table has a nil or non-string 'address'." },
        ErrorCase { inOneTrack ("{ address = 7, posBeats = 0, midiChannel = 0 }"),
                    "MIDI event table has a nil or non-string 'address'." },
        ErrorCase { inOneTrack ("{ address = '/trackEnd', midiChannel = 0 }"),
                    "MIDI event table is missing a 'posBeats' element." },
        ErrorCase { inOneTrack ("{ address = '/trackEnd', posBeats = '0' }"),
                    "MIDI event table has a 'posBeats' that is not a number." },
        ErrorCase { inOneTrack ("{ address = '/trackEnd', posBeats = 0/0 }"),
                    "MIDI event table has a 'posBeats' outside the times a MIDI file can hold." },
        ErrorCase { inOneTrack ("{ address = '/trackEnd', posBeats = -140000 }"),
                    "MIDI event table has a 'posBeats' outside the times a MIDI file can hold." },
        ErrorCase { inOneTrack ("{ address = '/note', posBeats = 0, lenBeats = 1 }"),
                    "MIDI '/note' event table is missing a 'midiNote' element." },
        ErrorCase { inOneTrack ("{ address = '/note', posBeats = 0, midiNote = 60 }"),
                    "MIDI '/note' event table is missing a 'lenBeats' element." },
        ErrorCase { inOneTrack ("{ address = '/note', posBeats = 0, midiNote = 60, lenBeats = 1/0 }"),
                    "MIDI '/note' event table has a 'lenBeats' that ends it outside the times a MIDI file can hold." },
        ErrorCase { inOneTrack ("{ address = '/note', posBeats = 0, midiNote = 60, lenBeats = 1, velocity = 'loud' }"),
                    "MIDI event table has a 'velocity' that is not a number." },
        ErrorCase { inOneTrack ("{ address = '/shared/controller', posBeats = 0, value = 1 }"),
                    "MIDI '/shared/controller' event table is missing an 'index' element." },
        ErrorCase { inOneTrack ("{ address = '/shared/controller', posBeats = 0, value = {} }"),
                    "MIDI event table has a 'value' that is not a number." },
        ErrorCase { inOneTrack ("{ address = '/timeSig', posBeats = 0 }"),
                    "MIDI '/timeSig' event table is missing a 'numerator' element." },
        ErrorCase { inOneTrack ("{ address = '/timeSig', posBeats = 0, numerator = 3 }"),
                    "MIDI '/timeSig' event table is missing a 'denominator' element." },
        ErrorCase { inOneTrack ("{ address = '/tempo', posBeats = 0 }"),
                    "MIDI '/tempo' event table is missing a 'bpm' element." },
        ErrorCase { inOneTrack ("{ address = '/tempo', posBeats = 0, bpm = 0 }"),
                    "MIDI '/tempo' event table has a 'bpm' that is not a positive number." },
        ErrorCase { inOneTrack ("{ address = '/tempo', posBeats = 0, bpm = -120 }"),
                    "MIDI '/tempo' event table has a 'bpm' that is not a positive number." },
        ErrorCase { inOneTrack ("{ address = '/tempo', posBeats = 0, bpm = 1/0 }"),
                    "MIDI '/tempo' event table has a 'bpm' that is not a positive number." },
        ErrorCase { inOneTrack ("{ address = '/tempo', posBeats = 0, bpm = 0/0 }"),
                    "MIDI '/tempo' event table has a 'bpm' that is not a positive number." },
        ErrorCase { inOneTrack ("{ address = '/tempo', posBeats = 0, bpm = '120' }"),
                    "MIDI '/tempo' event table has a 'bpm' that is not a positive number." },
        ErrorCase { inOneTrack ("{ address = '/name', posBeats = 0 }"),
                    "MIDI '/name' event table is missing a 'text' element." },
        ErrorCase { inOneTrack ("{ address = '/name', posBeats = 0, text = 1 }"),
                    "MIDI event table has a 'text' that is not a string." },
        ErrorCase { inOneTrack ("{ address = '/genericMidi', posBeats = 0 }"),
                    "MIDI '/genericMidi' event table is missing a 'bytes' element." },
        ErrorCase { inOneTrack ("{ address = '/genericMidi', posBeats = 0, bytes = '' }"),
                    "MIDI '/genericMidi' event table has an empty 'bytes' element." },
        ErrorCase { inOneTrack ("{ address = '/note/unmatched/on', posBeats = 0 }"),
                    "MIDI '/note/unmatched/on' event table is missing a 'midiNote' element." },
        ErrorCase { inOneTrack ("{ address = '/note/unmatched/off', posBeats = 0, midiNote = 60.5 }"),
                    "MIDI event table has a 'midiNote' that is not an integer." },
        ErrorCase { inOneTrack ("{ address = '/note/unmatched/off', posBeats = 0 }"),
                    "MIDI '/note/unmatched/off' event table is missing a 'midiNote' element." },
        ErrorCase { inOneTrack ("{ address = '/Note', posBeats = 0 }"),
                    "MIDI event table has an unrecognised address: /Note" }));

TEST_F (MidiFileSave, TheFirstErrorEndsTheConversion)
{
    // There are three faults: '/a', '/b' and a second track without events. Only the first in
    // table order is reported, and no file is created.
    EXPECT_EQ (saveTable ("x.mid", "{ tracks = { { events = { { address = '/a', posBeats = 0 }, "
                                   "{ address = '/b', posBeats = 0 } } }, {} } }"),
               "false MIDI event table has an unrecognised address: /a");
    EXPECT_FALSE (user().getChildFile ("x.mid").exists());
}

TEST_F (MidiFileSave, ASaveReplacesTheOldFileWhole)
{
    user().getChildFile ("song.mid").replaceWithText ("old");
    // An empty track list is valid, unlike a table without 'tracks', and gives a file with no
    // events.
    EXPECT_EQ (saveTable ("song.mid", "{ tracks = {} }"), "true ");
    EXPECT_EQ (savedEvents ("song.mid"), std::vector<std::string> {});
    // One entry means the new file took the old one's place with no temporary copy beside it.
    EXPECT_EQ (user().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST_F (MidiFileSave, PathsStayInsideTheUserDirectory)
{
    // A parent step and an absolute path are both refused as outside; the empty path has its own
    // message, picked by *path == 0.
    for (const auto* path : { "../out.mid", "/tmp/out.mid", "" })
    {
        EXPECT_EQ (saveTable (path, "{ tracks = {} }"), *path == 0
                                                            ? "false Path is an empty string."
                                                            : "false File invalid: outside user documents directory.")
            << path;
        EXPECT_FALSE (temp.get().getChildFile ("out.mid").exists());
    }
    // Folders that don't exist yet on the way to a target inside the directory are created by the
    // save.
    EXPECT_EQ (saveTable ("deep/er/out.mid", "{ tracks = {} }"), "true ");
    EXPECT_TRUE (user().getChildFile ("deep/er/out.mid").existsAsFile());
}

TEST_F (MidiFileSave, WithoutAUserDirectoryNothingIsSaved)
{
    // A default juce::File has an empty path, so the rebuilt runtime has nowhere to save. The
    // table is valid, so the message can only concern the location.
    makeMidiRuntime (juce::File());
    EXPECT_EQ (saveTable ("out.mid", "{ tracks = {} }"), "false Can't obtain save location.");
}

TEST_F (MidiFileSave, ATargetThatCannotBeReplacedFailsTheWrite)
{
    // create also makes the parent folders, so folder.mid becomes a directory with a file in it,
    // which the save must neither replace nor empty.
    user().getChildFile ("folder.mid/inside").create();
    EXPECT_EQ (saveTable ("folder.mid", "{ tracks = {} }"), "false MIDI data could not be written.");
    EXPECT_TRUE (user().getChildFile ("folder.mid/inside").existsAsFile());
}

TEST_F (MidiFileSave, AMetamethodErrorIsTheScriptsOwn)
{
    // The table is empty, so reading a field calls __index, which raises. Level 0 keeps Lua from
    // adding a position to the message. pcall gives false and the message, and select (2, ...)
    // drops the false. Had save turned the error into its usual false and message, the second
    // value would be a boolean, which the type check below catches.
    const auto raised = eval ("return select (2, pcall (require ('tolvin.media.midi').save, 'x.mid', "
                              "setmetatable ({}, { __index = function () error ('index refused', 0) end })))");
    ASSERT_TRUE (raised.is<std::string>());
    EXPECT_EQ (raised.as<std::string>(), "index refused");
}
} // namespace
