/*
 * Parses a standard MIDI file and builds nested Lua tables from it directly on the Lua stack:
 * file, tracks, events. The field and address strings are pushed once at the bottom, and the event
 * builders copy them from there by position, so those slots must stay put until the whole table is
 * done. Each track gets a fresh TrackReader, which turns messages into event tables in order and
 * remembers which note-offs were already merged into a note. Times stay in ticks until they are
 * divided by the ticks per quarter note. The collector rests throughout.
 */
#include "scripting/midi_table_reader.h"

#include "scripting/midi_table_format.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tolvin
{
namespace
{
    using midiNumbers::maxDataByte;
    using midiNumbers::pitchWheelCentre;
    constexpr float secondsPerMinute = 60.0f;
    constexpr float microsecondsPerSecond = 1'000'000.0f;
    // Stands in for a tempo event of zero microseconds, which has no finite rate.
    constexpr float defaultBpm = 120.0f;
    // A denominator exponent above this makes a power of two that a Lua integer
    // cannot hold; such a time signature is kept whole as "/genericMidi".
    constexpr int largestIntegerExponent = 62;

    namespace metaType
    {
        constexpr int endOfTrack = 0x2f;
        constexpr int tempo = 0x51;
    } // namespace metaType

    // A time signature or tempo shorter than this is kept whole as "/genericMidi".
    constexpr int timeSignatureBytes = 2;
    constexpr int tempoBytes = 3;

    /** The strings that every table uses, pushed once on the stack for a whole file:
        setting a field from a string already there skips interning its text again. */
    enum Name : int
    {
        // An enumerator is the string's offset from the first name's stack slot, so this order and
        // that of the array below must match exactly.
        address,
        posBeats,
        midiChannel,
        midiNote,
        velocity,
        lenBeats,
        velocityOff,
        value,
        index,
        numerator,
        denominator,
        bpm,
        text,
        bytes,
        note,
        unmatchedOn,
        unmatchedOff,
        pitch,
        sustain,
        controller,
        pressure,
        timeSig,
        tempo,
        trackName,
        trackEnd,
        genericMidi,
        nameCount
    };

    // An entry forgotten at the end would compile, leave a null pointer and be pushed as nil,
    // which cannot be a table key.
    constexpr std::array<const char*, nameCount> names {
        "address",
        "posBeats",
        "midiChannel",
        "midiNote",
        "velocity",
        "lenBeats",
        "velocityOff",
        "value",
        "index",
        "numerator",
        "denominator",
        "bpm",
        "text",
        "bytes",
        midiAddress::note,
        midiAddress::unmatchedOn,
        midiAddress::unmatchedOff,
        midiAddress::pitch,
        midiAddress::sustain,
        midiAddress::controller,
        midiAddress::pressure,
        midiAddress::timeSignature,
        midiAddress::tempo,
        midiAddress::name,
        midiAddress::trackEnd,
        midiAddress::genericMidi,
    };

    // A byte of 200 gives 127, so the values made from it stay within their range.
    int dataByte (const juce::uint8* data, int index)
    {
        return std::min (static_cast<int> (data[index]), maxDataByte);
    }

    // Maps 0 to 0.0 and 127 to 1.0; the middle value 64 gives about 0.504.
    float zeroToOne (const juce::uint8* data, int index)
    {
        return static_cast<float> (dataByte (data, index)) / static_cast<float> (maxDataByte);
    }

    // Joins two 7-bit halves, the low one first in the message. The two sides of the centre have
    // different lengths, so each has its own divisor: 0 gives -8192 / 8192 = -1, 8192 gives 0, and
    // 16383 gives 8191 / 8191 = 1.
    float pitchValue (const juce::uint8* data)
    {
        const int raw = dataByte (data, 2) * 128 + dataByte (data, 1);
        const auto offset = static_cast<float> (raw - pitchWheelCentre);
        return raw > pitchWheelCentre ? offset / static_cast<float> (pitchWheelCentre - 1)
                                      : offset / static_cast<float> (pitchWheelCentre);
    }

    // The three bytes are big-endian microseconds per beat: 07 A1 20 is 500000, thus 0.5 seconds
    // and 120 beats a minute. The caller has checked that three bytes are there.
    float tempoBpm (const juce::uint8* metaData)
    {
        const auto microseconds = static_cast<float> ((metaData[0] << 16) | (metaData[1] << 8) | metaData[2]);
        const float secondsPerBeat = microseconds / microsecondsPerSecond;
        return secondsPerBeat > 0.0f ? secondsPerMinute / secondsPerBeat : defaultBpm;
    }

    /** Builds the event tables of one track on L's stack, with the pending flag of
        every note number (one per number, whatever the channel). */
    class TrackReader
    {
    public:
        /** The names lie on the stack from firstName on, in the order of Name. */
        TrackReader (lua_State* state, int firstName, double ticksPerBeat)
            : L (state), nameIndex (firstName), ticksPerQuarterNote (ticksPerBeat)
        {
        }

        /** Pushes the event's table and returns true, or pushes nothing and returns false. */
        bool pushEvent (const juce::MidiMessageSequence::MidiEventHolder& event)
        {
            const auto& message = event.message;
            const auto* data = message.getRawData();

            // A note-on of velocity 0 is not taken here: by JUCE's defaults isNoteOn refuses it
            // and isNoteOff accepts it.
            if (message.isNoteOn())
            {
                const auto* noteOff = event.noteOffObject;
                // Without a partner there is no length to give, and no flag is set, so this note
                // swallows no later note-off.
                if (noteOff == nullptr)
                {
                    pushNote (unmatchedOn, message, 5);
                    return true;
                }
                // Tells the note-off branch that this note's end is already part of the table
                // pushed here. The index is the raw byte, which can reach 255.
                pending[data[1]] = true;
                pushNote (note, message, 7);
                // With 960 ticks a beat, an on at 480 and an off at 1200 give 720 / 960 = 0.75
                // beats.
                setNumber (lenBeats, (noteOff->message.getTimeStamp() - message.getTimeStamp()) / ticksPerQuarterNote);
                setNumber (velocityOff, zeroToOne (noteOff->message.getRawData(), 2));
                return true;
            }
            if (message.isNoteOff())
            {
                // The flag is cleared as it is read, so it absorbs one note-off; the next one of
                // that number, with no paired note between, becomes an event of its own.
                if (std::exchange (pending[data[1]], false))
                    return false;
                pushNote (unmatchedOff, message, 5);
                return true;
            }
            // The sustain test has to come before the general controller test, which would also
            // accept controller 64.
            if (message.isPitchWheel())
                pushChannelValue (pitch, message, pitchValue (data));
            else if (message.isController() && data[1] == midiNumbers::sustainController)
                pushChannelValue (sustain, message, zeroToOne (data, 2));
            else if (message.isController())
            {
                pushChannelValue (controller, message, zeroToOne (data, 2), 1);
                setInteger (index, dataByte (data, 1));
            }
            else if (message.isChannelPressure())
                pushChannelValue (pressure, message, zeroToOne (data, 1));
            else if (! pushMetaEvent (message))
            {
                // Takes what no earlier branch knew, such as program changes or system exclusive
                // data. The full message is kept with its status byte, and its length is passed
                // because the bytes may contain zeros.
                begin (genericMidi, message, 3);
                lua_pushlstring (L, reinterpret_cast<const char*> (data),
                                 static_cast<size_t> (message.getRawDataSize()));
                lua_setfield (L, -2, "bytes");
            }
            return true;
        }

    private:
        // Pushes nothing when it returns false, so the caller can start its own table on a clean
        // stack top.
        bool pushMetaEvent (const juce::MidiMessage& message)
        {
            const auto type = message.getMetaEventType();
            if (type < 0)
                return false;
            const auto length = message.getMetaEventLength();
            const auto* metaData = message.getMetaEventData();
            // The length is tested first, since a shorter event has no second byte to read.
            if (type == midiNumbers::timeSignatureMeta && length >= timeSignatureBytes
                && metaData[1] <= largestIntegerExponent)
            {
                begin (timeSig, message, 4);
                setInteger (numerator, metaData[0]);
                // The file stores the exponent: 6/8 arrives as the bytes 6 and 3, and 1 << 3 gives
                // back 8.
                setInteger (denominator, lua_Integer { 1 } << metaData[1]);
            }
            else if (type == metaType::tempo && length >= tempoBytes)
            {
                begin (tempo, message, 3);
                setNumber (bpm, tempoBpm (metaData));
            }
            else if (type == midiNumbers::trackNameMeta)
            {
                begin (trackName, message, 3);
                // The text's bytes as they are: Lua strings are UTF-8 by convention only.
                pushName (text);
                lua_pushlstring (L, reinterpret_cast<const char*> (metaData), static_cast<size_t> (length));
                lua_rawset (L, -3);
            }
            else if (type == metaType::endOfTrack)
                begin (trackEnd, message, 2);
            else
                return false;
            return true;
        }

        // Leaves the new table on top, where the setters expect it. The field count only reserves
        // room; a wrong one costs a rehash, not correctness.
        void begin (Name kind, const juce::MidiMessage& message, int fields)
        {
            lua_createtable (L, 0, fields);
            pushName (address);
            pushName (kind);
            // The table lies below the key and the value, hence -3; the call pops both, so the
            // table is on top again.
            lua_rawset (L, -3);
            setNumber (posBeats, message.getTimeStamp() / ticksPerQuarterNote);
        }

        void beginOnChannel (Name kind, const juce::MidiMessage& message, int fields)
        {
            begin (kind, message, fields);
            // The status byte's low four bits count channels from 0, while scripts count from 1:
            // 0x93 becomes channel 4.
            setInteger (midiChannel, (message.getRawData()[0] & 0x0f) + 1);
        }

        void pushNote (Name kind, const juce::MidiMessage& message, int fields)
        {
            beginOnChannel (kind, message, fields);
            setInteger (midiNote, dataByte (message.getRawData(), 1));
            setNumber (velocity, zeroToOne (message.getRawData(), 2));
        }

        void pushChannelValue (Name kind, const juce::MidiMessage& message, float number, int extraFields = 0)
        {
            // The four are the address, position, channel and value; a controller adds its index.
            beginOnChannel (kind, message, 4 + extraFields);
            setNumber (value, number);
        }

        // Counts from the stack's bottom, so it finds the string however many tables lie above.
        void pushName (Name name) { lua_pushvalue (L, nameIndex + name); }

        void setNumber (Name key, double number)
        {
            pushName (key);
            lua_pushnumber (L, number);
            lua_rawset (L, -3);
        }

        void setInteger (Name key, lua_Integer number)
        {
            pushName (key);
            lua_pushinteger (L, number);
            lua_rawset (L, -3);
        }

        lua_State* L;
        int nameIndex;
        double ticksPerQuarterNote;
        // Indexed by the note's data byte, top bit included, as the pairing compares it.
        std::array<bool, 256> pending {};
    };

    /** Keeps the collector still while a file's tables are built: nothing in them
        becomes garbage meanwhile, so its steps would only walk them again and
        again. A collector that was stopped already stays stopped. */
    class CollectorPause
    {
    public:
        // The old state is read in the initialiser list, before the body stops the collector. An
        // inner pause therefore sees it stopped and leaves the restart to the outer one.
        explicit CollectorPause (lua_State* state) : L (state), wasRunning (lua_gc (state, LUA_GCISRUNNING) != 0)
        {
            lua_gc (L, LUA_GCSTOP);
        }
        // Also while a Lua error (running out of memory) unwinds: restarting touches no stack.
        ~CollectorPause()
        {
            if (wasRunning)
                lua_gc (L, LUA_GCRESTART);
        }

    private:
        lua_State* L;
        bool wasRunning;
        JUCE_DECLARE_NON_COPYABLE (CollectorPause)
    };

    // Leaves the track's table on top of the stack, with the event list as its one field.
    void pushTrack (lua_State* L, const juce::MidiMessageSequence& sequence, int firstName, double ticksPerQuarterNote)
    {
        lua_createtable (L, 0, 1);
        // The size is an upper estimate, since merged note-offs add no entry.
        lua_createtable (L, sequence.getNumEvents(), 0);
        TrackReader reader (L, firstName, ticksPerQuarterNote);
        lua_Integer index = 0;
        // The index grows only when a table was pushed, so the list has no holes: an on, its off
        // and a tempo become entries 1 and 2.
        for (const auto* event : sequence)
            if (reader.pushEvent (*event))
                lua_rawseti (L, -2, ++index);
        lua_setfield (L, -2, "events");
    }
} // namespace

MidiTableOrError readMidiFileTable (lua_State* L, juce::InputStream& stream, const juce::String& path)
{
    juce::MidiFile file;
    // The flag asks JUCE to link note-ons with their note-offs; the reader takes note lengths from
    // those links.
    if (! file.readFrom (stream, true))
        return "Unable to parse MIDI file '" + path + "'";
    const int timeFormat = file.getTimeFormat();
    // SMPTE divisions come out negative, and zero would be a divisor in the times below.
    if (timeFormat <= 0)
        return "Unsupported MIDI file time division in '" + path + "'";
    return midiFileToTable (L, file, timeFormat);
}

lua::Table midiFileToTable (lua_State* L, const juce::MidiFile& file, int ticksPerQuarterNote)
{
    const CollectorPause pause (L);
    // Room for the names and for the deepest nesting: file, track list, track, event list, event,
    // key and value make seven slots. It raises a Lua error if the stack cannot grow.
    luaL_checkstack (L, nameCount + 8, "MIDI table");
    const int top = lua_gettop (L);
    for (const auto* name : names)
        lua_pushstring (L, name);
    const int firstName = top + 1;

    const auto ticks = static_cast<double> (ticksPerQuarterNote);
    lua_createtable (L, 0, 3);
    lua_pushinteger (L, ticksPerQuarterNote);
    lua_setfield (L, -2, "ticksPerQuarterNote");
    // Timestamps are still in ticks, as nothing has converted them to seconds.
    lua_pushnumber (L, file.getLastTimestamp() / ticks);
    lua_setfield (L, -2, "lenBeats");
    lua_createtable (L, file.getNumTracks(), 0);
    for (int track = 0; track < file.getNumTracks(); ++track)
    {
        pushTrack (L, *file.getTrack (track), firstName, ticks);
        lua_rawseti (L, -2, track + 1);
    }
    lua_setfield (L, -2, "tracks");
    // The finished table has to leave the stack before the top is reset, which discards the names
    // beneath it.
    auto table = lua::Table (lua::Object::pop (L));
    lua_settop (L, top);
    return table;
}
} // namespace tolvin
