/*
 * Checks what loading a MIDI file from Lua gives: the event tables, the answer made of a flag and
 * a message, and what reaches the log. Bytes built by standardMidiFile or by hand go into the user
 * folder through writeFile, and the Lua module then loads them by name. The loader that loadFile
 * passes leaves its table or message in the Lua global "loaded", where describe or value reads it,
 * so that has to happen before the next load resets it. Two parameterised suites hold the event
 * conversions and the loader's answers; the single tests cover whole files, missing paths and the
 * collector.
 */
#include "tests/scripting/midi_file_fixture.h"
#include "tests/support/message_thread.h"

#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;
using test::MidiBytes;
using test::standardMidiFile;

// Googletest builds a new fixture for every test, so files, Lua globals and log texts don't carry
// over from one to the next.
class MidiFileLoad : public test::MidiFileFixture
{
};

// One track's bytes and the lines they should become. The track needs no end-of-track event, and
// most cases leave it out.
struct ReadCase
{
    const char* name;
    // Delta times are variable-length, seven bits a byte: 0x83 0x60 is 3 * 128 + 96 = 480 ticks,
    // one beat, and 0x81 0x70 is 128 + 112 = 240, half a beat.
    MidiBytes track; // at 480 ticks per quarter note
    // In the form describe gives, without its first line. Bytes that don't print appear as \x and
    // two hex digits, so the backslash is doubled here.
    std::vector<std::string> events;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failure would show the struct as raw bytes.
void PrintTo (const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

// Adds only the parameter interface, because the fixture already brings in the googletest base
// class.
class MidiFileRead : public test::MidiFileFixture, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P (MidiFileRead, EventsBecomeTheirTables)
{
    writeFile ("song.mid", standardMidiFile (480, { GetParam().track }));
    auto events = loadedEvents ("song.mid");
    // Erasing the first element of an empty vector is undefined, so a load that gave no lines has
    // to stop here.
    ASSERT_FALSE (events.empty());
    // Drops the line with ticksPerQuarterNote and lenBeats, which the cases don't list.
    events.erase (events.begin());
    EXPECT_EQ (events, GetParam().events);
}

// Velocities, controller values and pressure are divided by 127, so 100 shows as 0.787402. Pitch
// joins two 7-bit halves, the low one first: 0, 0x40 is 8192, the centre. A time signature stores
// a power of two: 3 gives 8, 62 still fits a signed 64-bit integer, 63 doesn't. Tempo bytes 07 a1
// 20 are 500000 microseconds a beat, thus 120 bpm. In the two-channel case the note-off at tick
// 720 ends the second note (240 to 720, one beat) and is also listed as unmatched at 1.5.
INSTANTIATE_TEST_SUITE_P (
    Cases, MidiFileRead,
    ::testing::Values (
        ReadCase {
            "a note and its note-off one beat later",
            { 0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0 },
            { "1 /note lenBeats=1.0 midiChannel=1 midiNote=60 posBeats=0.0 velocity=0.787402 velocityOff=0.0" } },
        ReadCase { "a note-on of velocity 0 ends the note, its velocity the note-off's",
                   { 0, 0x91, 60, 127, 0x81, 0x70, 0x91, 60, 0 },
                   { "1 /note lenBeats=0.5 midiChannel=2 midiNote=60 posBeats=0.0 velocity=1.0 velocityOff=0.0" } },
        ReadCase {
            "a note-off's velocity",
            { 0, 0x9f, 1, 64, 0x83, 0x60, 0x8f, 1, 127 },
            { "1 /note lenBeats=1.0 midiChannel=16 midiNote=1 posBeats=0.0 velocity=0.503937 velocityOff=1.0" } },
        ReadCase { "the pitch wheel's lowest, centre and highest positions",
                   { 0, 0xe0, 0, 0, 0, 0xe0, 0, 0x40, 0, 0xe0, 0x7f, 0x7f },
                   { "1 /shared/pitch midiChannel=1 posBeats=0.0 value=-1.0",
                     "1 /shared/pitch midiChannel=1 posBeats=0.0 value=0.0",
                     "1 /shared/pitch midiChannel=1 posBeats=0.0 value=1.0" } },
        ReadCase { "overlapping notes of one number and channel: the first ends where the second begins",
                   { 0, 0x90, 60, 100, 0x81, 0x70, 0x90, 60, 90, 0x81, 0x70, 0x80, 60, 0, 0x81, 0x70, 0x80, 60, 10 },
                   { "1 /note lenBeats=0.5 midiChannel=1 midiNote=60 posBeats=0.0 velocity=0.787402 velocityOff=0.0",
                     "1 /note lenBeats=0.5 midiChannel=1 midiNote=60 posBeats=0.5 velocity=0.708661 velocityOff=0.0",
                     "1 /note/unmatched/off midiChannel=1 midiNote=60 posBeats=1.5 velocity=0.0787402" } },
        ReadCase { "overlapping notes of one number on two channels share the note's flag",
                   { 0, 0x90, 60, 100, 0x81, 0x70, 0x91, 60, 90, 0x81, 0x70, 0x80, 60, 0, 0x81, 0x70, 0x81, 60, 0 },
                   { "1 /note lenBeats=1.0 midiChannel=1 midiNote=60 posBeats=0.0 velocity=0.787402 velocityOff=0.0",
                     "1 /note lenBeats=1.0 midiChannel=2 midiNote=60 posBeats=0.5 velocity=0.708661 velocityOff=0.0",
                     "1 /note/unmatched/off midiChannel=2 midiNote=60 posBeats=1.5 velocity=0.0" } },
        ReadCase { "a note-on without a note-off",
                   { 0, 0x90, 61, 127, 0x83, 0x60, 0x80, 62, 0 },
                   { "1 /note/unmatched/on midiChannel=1 midiNote=61 posBeats=0.0 velocity=1.0",
                     "1 /note/unmatched/off midiChannel=1 midiNote=62 posBeats=1.0 velocity=0.0" } },
        ReadCase { "data bytes with their top bit set read as 127",
                   { 0, 0xb2, 0x85, 0x90, 0, 0xe0, 0xff, 0xff },
                   { "1 /shared/controller index=127 midiChannel=3 posBeats=0.0 value=1.0",
                     "1 /shared/pitch midiChannel=1 posBeats=0.0 value=1.0" } },
        ReadCase { "sustain, other controllers and channel pressure",
                   { 0, 0xb0, 64, 127, 0, 0xb0, 7, 0, 0x83, 0x60, 0xd5, 64 },
                   { "1 /shared/sustain midiChannel=1 posBeats=0.0 value=1.0",
                     "1 /shared/controller index=7 midiChannel=1 posBeats=0.0 value=0.0",
                     "1 /shared/pressure midiChannel=6 posBeats=1.0 value=0.503937" } },
        ReadCase { "time signature, tempo, name and end of track",
                   { 0, 0xff, 0x58, 4, 6,   3,   24,  8,   0,   0xff, 0x51, 3,    0x07, 0xa1, 0x20,
                     0, 0xff, 0x03, 5, 'P', 'i', 'a', 'n', 'o', 0x83, 0x60, 0xff, 0x2f, 0 },
                   { "1 /timeSig denominator=8 numerator=6 posBeats=0.0", "1 /tempo bpm=120.0 posBeats=0.0",
                     "1 /name posBeats=0.0 text=Piano", "1 /trackEnd posBeats=1.0" } },
        ReadCase { "a time signature's denominator as far as a Lua integer holds it, past that raw",
                   { 0, 0xff, 0x58, 4, 2, 62, 24, 8, 0, 0xff, 0x58, 4, 2, 63, 24, 8 },
                   { "1 /timeSig denominator=4611686018427387904 numerator=2 posBeats=0.0",
                     "1 /genericMidi bytes=\\xffX\\x04\\x02?\\x18\\x08 posBeats=0.0" } },
        ReadCase { "a tempo of zero reads as 120 beats a minute",
                   { 0, 0xff, 0x51, 3, 0, 0, 0 },
                   { "1 /tempo bpm=120.0 posBeats=0.0" } },
        ReadCase { "meta events too short for their kind, and other kinds, stay raw",
                   { 0, 0xff, 0x58, 1, 4, 0, 0xff, 0x51, 2, 1, 2, 0, 0xc3, 5, 0, 0xa0, 60, 1, 0, 0xff, 0x01, 1, 'x' },
                   { "1 /genericMidi bytes=\\xffX\\x01\\x04 posBeats=0.0",
                     "1 /genericMidi bytes=\\xffQ\\x02\\x01\\x02 posBeats=0.0",
                     "1 /genericMidi bytes=\\xc3\\x05 posBeats=0.0", "1 /genericMidi bytes=\\xa0<\\x01 posBeats=0.0",
                     "1 /genericMidi bytes=\\xff\\x01\\x01x posBeats=0.0" } },
        ReadCase { "a system exclusive message keeps its bytes without the length",
                   { 0, 0xf0, 3, 0x7e, 0x01, 0xf7 },
                   { "1 /genericMidi bytes=\\xf0~\\x01\\xf7 posBeats=0.0" } }));

TEST_F (MidiFileLoad, TheFileLengthIsTheLatestTrackEnd)
{
    // The first track ends at 0. The second has no end-of-track event, so its last message counts:
    // 0x81 0x40 is 192 ticks, and 192 / 96 gives 2.0 beats.
    writeFile ("two.mid", standardMidiFile (96, { { 0, 0xff, 0x2f, 0 }, { 0x81, 0x40, 0xc0, 1 } }));
    EXPECT_EQ (loadedEvents ("two.mid"),
               (std::vector<std::string> { "ticksPerQuarterNote=96 lenBeats=2.0", "1 /trackEnd posBeats=0.0",
                                           "2 /genericMidi bytes=\\xc0\\x01 posBeats=2.0" }));
}

// A file that exists but can't be used still reaches the loader, with nil for the table and the
// reason as second argument. A path with no file behind it never gets that far.
TEST_F (MidiFileLoad, FilesThatCannotBeUsedGoToTheLoaderWithTheReason)
{
    const auto unusable = [] (std::vector<int> bytes, const char* text) {
        return std::pair { std::move (bytes), text };
    };
    // Type 1, one track declared, 0x01e0 = 480 ticks a quarter note. It stops before the first
    // chunk, so that a case can put a broken one after it.
    const MidiBytes header { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xe0 };
    // Works on a copy, so every case starts from the same 14 header bytes.
    auto withTail = [&header] (MidiBytes tail)
    {
        auto bytes = header;
        bytes.insert (bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The top bit of 0xe728 marks a division in SMPTE frames instead of ticks a beat, and a
    // division of 0 would leave no beat to divide by. Both get their own message, apart from the
    // parse errors. The overlong chunk declares 9 bytes where 4 follow; the one with leftovers
    // declares 1 where 2 follow.
    const std::vector<std::pair<MidiBytes, const char*>> cases {
        unusable ({ 'R', 'I', 'F', 'X' }, "Unable to parse MIDI file 'bad.mid'"),
        unusable (standardMidiFile (0xe728, { { 0, 0x90, 60, 100 } }),
                  "Unsupported MIDI file time division in 'bad.mid'"),
        unusable (standardMidiFile (0, {}), "Unsupported MIDI file time division in 'bad.mid'"),
        // A track chunk that runs past the data.
        unusable (withTail ({ 'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90, 60, 100 }),
                  "Unable to parse MIDI file 'bad.mid'"),
        // Bytes left over after the declared tracks.
        unusable (withTail ({ 'M', 'T', 'r', 'k', 0, 0, 0, 1, 0, 0 }), "Unable to parse MIDI file 'bad.mid'"),
        // Fewer tracks than declared.
        unusable (header, "Unable to parse MIDI file 'bad.mid'"),
    };
    for (const auto& [bytes, text] : cases)
    {
        writeFile ("bad.mid", bytes);
        // The answer is true even for a bad file, since it follows what the loader returns, and
        // this loader returns true after storing the message.
        EXPECT_EQ (loadFile ("bad.mid"), "true ") << text;
        EXPECT_EQ (value<std::string> ("loaded"), text);
    }
}

TEST_F (MidiFileLoad, AChunkOfAnotherTypeIsSkipped)
{
    // The track count is the big-endian pair at offsets 10 and 11, after the id, the length and
    // the type, so changing its low byte is enough.
    auto bytes = standardMidiFile (480, { { 0, 0xc0, 9 } });
    // The header declares one chunk more, which is not a track.
    bytes[11] = 2;
    // The length of 2 covers the data exactly. A byte more would be left over after the declared
    // chunks, which makes a file unusable.
    bytes.insert (bytes.end(), { 'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0x90, 0x90 });
    writeFile ("extra.mid", bytes);
    EXPECT_EQ (loadedEvents ("extra.mid"),
               (std::vector<std::string> { "ticksPerQuarterNote=480 lenBeats=0.0",
                                           "1 /genericMidi bytes=\\xc0\\x09 posBeats=0.0" }));
}

struct LoaderCase
{
    // Lua source pasted in as the second argument of load, so it can also be something other than
    // a function.
    const char* loader;
    // The flag, a space and the message; success has an empty message and so ends in the space.
    const char* result;
    const char* logged; // empty: nothing on "lua"
};

void PrintTo (const LoaderCase& c, std::ostream* out)
{
    *out << c.loader;
}

class MidiFileLoader : public test::MidiFileFixture, public ::testing::WithParamInterface<LoaderCase>
{
};

TEST_P (MidiFileLoader, AnswersDecideTheResult)
{
    // A valid file, so that only the loader can make the result differ.
    writeFile ("song.mid", standardMidiFile (480, { { 0, 0xc0, 1 } }));
    // Calls load directly because loadFile brings its own loader. Concatenating nil raises an
    // error in Lua, so a success also shows that the message is an empty string and not nil.
    EXPECT_EQ (value<std::string> (std::string ("(function () local ok, message = require ('tolvin.media.midi').load "
                                                "('song.mid', ")
                                   + GetParam().loader + ") return tostring (ok) .. ' ' .. message end) ()"),
               GetParam().result);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    if (*GetParam().logged == 0)
        EXPECT_TRUE (log.texts().empty()) << log.texts().front();
    else
        EXPECT_TRUE (log.contains (GetParam().logged));
}

// Only the first returned value counts, so "nil, true" is a refusal like false or no value at all.
// A number is not taken as true, although Lua treats it so: it gives the same answer as a raised
// error. The log tells the two apart, with the error's own text for one and the general message
// for the other.
INSTANTIATE_TEST_SUITE_P (
    Answers, MidiFileLoader,
    ::testing::Values (
        LoaderCase { "function (t) return t.tracks[1].events[1].address == '/genericMidi' end", "true ", "" },
        LoaderCase { "function () return false end",
                     "false Loading MIDI failed, loader function returned false or nil.", "" },
        LoaderCase { "function () end", "false Loading MIDI failed, loader function returned false or nil.", "" },
        LoaderCase { "function () return nil, true end",
                     "false Loading MIDI failed, loader function returned false or nil.", "" },
        LoaderCase { "function () error ('no room') end", "false Can't load MIDI. Loader function raised an error.",
                     "no room" },
        LoaderCase { "function () return 1 end", "false Can't load MIDI. Loader function raised an error.",
                     "Can't load MIDI. Loader function raised an error." },
        LoaderCase { "nil", "false Can't load MIDI. Loader function not supplied or invalid.",
                     "Can't load MIDI. Loader function not supplied or invalid." },
        LoaderCase { "{}", "false Can't load MIDI. Loader function not supplied or invalid.",
                     "Can't load MIDI. Loader function not supplied or invalid." }));

TEST_F (MidiFileLoad, NothingToLoadNeverCallsTheLoader)
{
    for (const auto* path : { "", "missing.mid" })
    {
        const auto result = loadFile (path);
        EXPECT_EQ (result, *path == 0 ? "false Path is an empty string." : "false Couldn't load file: missing.mid");
        // loadFile sets the global to nil before the load, and a loader that got a table or a
        // message would have filled it.
        EXPECT_TRUE (eval ("return loaded").type() == lua::Type::nil) << path;
    }
    // A nil path counts as an empty one. With Lua's error function as the loader, a call would
    // raise and bring back a different message; select picks the message out of the two results.
    EXPECT_EQ (value<std::string> ("select (2, require ('tolvin.media.midi').load (nil, error))"),
               "Path is an empty string.");
}

TEST_F (MidiFileLoad, AMissingFileIsReportedOnceTheReportsSettle)
{
    // The log is still empty right after the load. The report arrives only while the message loop
    // runs, so the test has to pump messages before it looks again.
    loadFile ("missing.mid");
    EXPECT_TRUE (log.texts().empty());
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return log.contains ("Couldn't load file: missing.mid"); }));
}

TEST_F (MidiFileLoad, TheCollectorRunsAfterALoadAsItDidBefore)
{
    writeFile ("song.mid", standardMidiFile (480, { { 0, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0 } }));
    // Both states are needed: a load that always restarted the collector would pass with true
    // alone, and one that left it stopped would pass with false alone.
    for (const bool running : { true, false })
    {
        eval (running ? "collectgarbage ('restart')" : "collectgarbage ('stop')");
        ASSERT_EQ (loadFile ("song.mid"), "true ");
        EXPECT_EQ (value<bool> ("collectgarbage ('isrunning')"), running);
    }
}
} // namespace
