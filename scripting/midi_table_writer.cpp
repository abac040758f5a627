/*
 * Converts a Lua table of tracks and events into a juce::MidiFile, checking each field as it is
 * read. The work goes down the nesting, from file to track to event, with the table in hand on top
 * of the Lua stack and its parents below. The first unusable field throws a ConversionError, which
 * skips the remaining work and is caught in tableToMidiFile, where the stack is reset and the text
 * returned. Lua errors raised by metamethods are not caught here. The numeric helpers at the end
 * map script values to MIDI's 7-bit and 14-bit ranges.
 */
#include "scripting/midi_table_writer.h"

#include "scripting/midi_table_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvin
{
namespace
{
    constexpr lua_Integer defaultTicksPerQuarterNote = 960;
    // The file stores its time division in 16 bits, of which the top one marks SMPTE frames.
    constexpr lua_Integer maxTicksPerQuarterNote = 32767;
    // The file stores its number of tracks in 16 bits.
    constexpr lua_Integer maxTracks = 65535;
    constexpr lua_Integer firstChannel = 1;
    constexpr lua_Integer lastChannel = 16;
    // Times are kept within this many ticks of zero, so that the delta between any two
    // fits in the four bytes of seven bits that a file's delta time has (0x0FFFFFFF).
    constexpr double maxTicks = 0x07FFFFFF;
    constexpr std::size_t maxVariableLength = 0x0FFFFFFF;
    constexpr auto maxDataByte = static_cast<float> (midiNumbers::maxDataByte);
    // The largest wheel value, while the number of positions below is one more because zero
    // counts.
    constexpr float pitchWheelSteps = 16383.0f;
    constexpr float pitchWheelPositions = 16384.0f;
    using midiNumbers::pitchWheelCentre;
    constexpr float microsecondsPerMinute = 60'000'000.0f;
    // A tempo's three bytes.
    constexpr float maxMicrosecondsPerQuarterNote = 0xFFFFFF;
    // Doubles past this become infinite, or undefined, when taken to single precision.
    constexpr double largestFloat = std::numeric_limits<float>::max();

    /** The first conversion error: thrown by the field checks, caught by tableToMidiFile. */
    struct ConversionError
    {
        juce::String message;
    };

    // Callable with anything left on the Lua stack, since the catch resets the top. It must only
    // be reached from within tableToMidiFile's try block.
    [[noreturn]] void fail (juce::String message)
    {
        throw ConversionError { std::move (message) };
    }

    juce::String notOfType (const char* key, const char* what)
    {
        return juce::String ("MIDI event table has a '") + key + "' that is not " + what + ".";
    }

    // The address is passed with its size because a string_view need not end in a zero. The
    // element brings its own article and quotes, as in "a 'bpm'".
    juce::String missing (std::string_view address, const char* element)
    {
        return "MIDI '" + juce::String (address.data(), address.size()) + "' event table is missing " + element
               + " element.";
    }

    /** What a field holds: nothing, a value of the type asked for, or something else. */
    template <typename T>
    struct Field
    {
        // Empty with wrongType false means nil; empty with wrongType true means that something
        // unusable was there.
        std::optional<T> value;
        bool wrongType = false;
    };

    /** The value of a field that must be there, of the type that what names. */
    template <typename T>
    T present (Field<T> field, const char* key, const char* what, const juce::String& missingText)
    {
        // Tested first because a field of the wrong type has no value either, and would otherwise
        // be called missing.
        if (field.wrongType)
            fail (notOfType (key, what));
        if (! field.value)
            fail (missingText);
        return std::move (*field.value);
    }

    /** Reads fields of the table-like value at an index of L's stack. A metamethod
        may raise a Lua error, which unwinds through here: nothing in this file
        restores the stack on the way out (that would hide the error value), so
        every read pops what it pushed and tableToMidiFile resets the top once. */
    class TableFields
    {
    public:
        // A relative index such as -1 would point elsewhere as soon as a field is pushed, so it is
        // made absolute at once. The object is valid only while the table keeps that slot.
        TableFields (lua_State* state, int tableIndex) : L (state), index (lua_absindex (state, tableIndex)) {}

        Field<double> number (const char* key) const
        {
            // Compares the actual type, so a string like "1.5" counts as wrong and is not
            // converted.
            const auto type = lua_getfield (L, index, key);
            Field<double> field { std::nullopt, type != LUA_TNIL && type != LUA_TNUMBER };
            if (type == LUA_TNUMBER)
                field.value = lua_tonumber (L, -1);
            lua_pop (L, 1);
            return field;
        }

        /** A Lua integer, or a float with an integral value. */
        Field<lua_Integer> integer (const char* key) const
        {
            const auto type = lua_getfield (L, index, key);
            int isInteger = 0;
            // The float 3.0 gives 3, while 3.5 leaves isInteger at 0, as does a value that is no
            // number at all.
            const auto value = type == LUA_TNUMBER ? lua_tointegerx (L, -1, &isInteger) : 0;
            lua_pop (L, 1);
            if (type == LUA_TNIL)
                return {};
            if (isInteger == 0)
                return { std::nullopt, true };
            return { value };
        }

        Field<std::string> string (const char* key) const
        {
            const auto type = lua_getfield (L, index, key);
            Field<std::string> field { std::nullopt, type != LUA_TNIL && type != LUA_TSTRING };
            if (type == LUA_TSTRING)
            {
                // Copied before the pop, as Lua guarantees the pointer only while the string is
                // reachable. The explicit length keeps zero bytes inside the text.
                std::size_t length = 0;
                const char* text = lua_tolstring (L, -1, &length);
                field.value.emplace (text, length);
            }
            lua_pop (L, 1);
            return field;
        }

        // The fallback replaces nil only; a value of the wrong type is still an error.
        double numberOr (const char* key, double fallback) const
        {
            const auto field = number (key);
            if (field.wrongType)
                fail (notOfType (key, "a number"));
            return field.value.value_or (fallback);
        }

        double requiredNumber (const char* key, const juce::String& missingText) const
        {
            return present (number (key), key, "a number", missingText);
        }

        lua_Integer requiredInteger (const char* key, const juce::String& missingText) const
        {
            return present (integer (key), key, "an integer", missingText);
        }

        std::string requiredString (const char* key, const juce::String& missingText) const
        {
            return present (string (key), key, "a string", missingText);
        }

    private:
        lua_State* L;
        int index;
    };

    // For these events a 'midiChannel' is not even checked: time signatures, tempos, names and
    // track ends have no channel, and generic messages carry theirs in their own bytes.
    bool ignoresChannel (std::string_view address)
    {
        return address == midiAddress::timeSignature || address == midiAddress::tempo || address == midiAddress::name
               || address == midiAddress::trackEnd || address == midiAddress::genericMidi;
    }

    // An absent channel means 1. The range is tested on the full Lua integer, before the cast to
    // int could cut a huge value down to a plausible one.
    int checkedChannel (const Field<lua_Integer>& channel)
    {
        if (channel.wrongType)
            fail (notOfType ("midiChannel", "an integer"));
        const auto value = channel.value.value_or (firstChannel);
        if (value < firstChannel)
            fail ("MIDI event table has a 'midiChannel' less than 1.");
        if (value > lastChannel)
            fail ("MIDI event table has a 'midiChannel' greater than 16.");
        return static_cast<int> (value);
    }

    // The bound holds on both sides of zero. At 960 ticks a beat it is reached at about 139810
    // beats.
    double ticksAt (double beats, double ticksPerQuarterNote, const char* outOfRangeText)
    {
        const double ticks = beats * ticksPerQuarterNote;
        // Also false for NaN.
        if (! (std::abs (ticks) <= maxTicks))
            fail (outOfRangeText);
        return ticks;
    }

    // Expects a positive, finite tempo. 120 gives 500000, and 3 would give 20000000, which the
    // clamp lowers to 16777215. A tempo so small that it becomes 0 as a float divides to infinity
    // and is clamped to the same limit.
    int microsecondsPerQuarterNote (double bpm)
    {
        const auto beatsPerMinute = static_cast<float> (std::min (bpm, largestFloat));
        const float microseconds = std::nearbyint (microsecondsPerMinute / beatsPerMinute);
        return static_cast<int> (std::clamp (microseconds, 1.0f, maxMicrosecondsPerQuarterNote));
    }

    // The exponent of the smallest power of two that is at least the denominator.
    int denominatorExponent (lua_Integer denominator)
    {
        // Also keeps zero and negative denominators away from the subtraction below, whose
        // unsigned result would be 64 bits wide.
        if (denominator <= 1)
            return 0;
        // Subtracting one first keeps exact powers as they are: 8 gives the width of 7, which is
        // 3, and 6 gives the width of 5, also 3, so it is written as 8.
        return std::bit_width (static_cast<std::uint64_t> (denominator - 1));
    }

    // Seven bits a byte, the most significant first, each but the last with its top bit set.
    void appendVariableLength (std::vector<juce::uint8>& bytes, std::uint32_t value)
    {
        // Five groups of seven bits cover the 32 bits of the value.
        std::array<juce::uint8, 5> groups {};
        int count = 0;
        // Runs at least once, so that zero still yields one byte.
        do
        {
            groups[static_cast<std::size_t> (count++)] = static_cast<juce::uint8> (value & 0x7f);
            value >>= 7;
        } while (value != 0);
        // The groups were collected from the low end and are written back to front. 200 splits
        // into 72 and 1, and comes out as 0x81 0x48.
        while (count > 1)
            bytes.push_back (groups[static_cast<std::size_t> (--count)] | 0x80);
        bytes.push_back (groups[0]);
    }

    // The data is at most maxVariableLength bytes long.
    juce::MidiMessage metaEvent (juce::uint8 type, std::string_view data)
    {
        // A meta event is 0xff, its type, the length of the data and the data. The limit on the
        // data also keeps the total size within an int.
        std::vector<juce::uint8> bytes { 0xff, type };
        appendVariableLength (bytes, static_cast<std::uint32_t> (data.size()));
        bytes.insert (bytes.end(), data.begin(), data.end());
        return juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
    }

    // The numerator keeps its low eight bits, so 260 is written as 4. A denominator that is no
    // power of two goes up to the next one.
    juce::MidiMessage timeSignature (lua_Integer numerator, lua_Integer denominator)
    {
        // As juce::MidiMessage::timeSignatureMetaEvent writes it: 24 clocks a click, 8 32nds a beat.
        const std::array<juce::uint8, 7> bytes { 0xff,
                                                 static_cast<juce::uint8> (midiNumbers::timeSignatureMeta),
                                                 4,
                                                 static_cast<juce::uint8> (numerator & 0xff),
                                                 static_cast<juce::uint8> (denominatorExponent (denominator)),
                                                 1,
                                                 96 };
        return juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size()));
    }

    // The cast loses nothing, as toDataByte stays within 0 to 127.
    juce::uint8 dataByteOf (double value)
    {
        return static_cast<juce::uint8> (toDataByte (value));
    }

    // Numbers outside 0 to 127 wrap around: 128 becomes 0 and -1 becomes 127.
    int noteOf (lua_Integer note)
    {
        return static_cast<int> (note & 0x7f);
    }

    // Adds two messages for one table. All fields are read and checked before the first is added,
    // so a failure never leaves a note-on without its end.
    void addNote (const TableFields& fields, std::string_view address, juce::MidiMessageSequence& sequence, int channel,
                  double beats, double ticksPerQuarterNote)
    {
        const auto note = noteOf (fields.requiredInteger ("midiNote", missing (address, "a 'midiNote'")));
        const auto length = fields.requiredNumber ("lenBeats", missing (address, "a 'lenBeats'"));
        const auto velocity = fields.numberOr ("velocity", 1.0);
        // Without a release velocity the note's own is used, which itself defaults to full.
        const auto velocityOff = fields.numberOr ("velocityOff", velocity);
        // The start was checked by the caller, but a long note can still end beyond the limit.
        // Beat 2 with a length of 0.5 ends at tick 2400 when a beat has 960.
        const auto endTicks = ticksAt (beats + length, ticksPerQuarterNote,
                                       "MIDI '/note' event table has a 'lenBeats' that ends it outside the times a "
                                       "MIDI file can hold.");
        sequence.addEvent (juce::MidiMessage::noteOn (channel, note, dataByteOf (velocity)),
                           beats * ticksPerQuarterNote);
        sequence.addEvent (juce::MidiMessage::noteOff (channel, note, dataByteOf (velocityOff)), endTicks);
    }

    // Hands the data back so that the check can stand inside the call that uses it.
    std::string_view checkedLength (std::string_view data, const char* tooLongText)
    {
        if (data.size() > maxVariableLength)
            fail (tooLongText);
        return data;
    }

    /** The message or messages of one event table, added to the sequence. */
    void eventTableToMessages (const TableFields& fields, juce::MidiMessageSequence& sequence,
                               double ticksPerQuarterNote)
    {
        // The three common fields are read first and judged afterwards. The channel's verdict has
        // to wait for the address, which decides whether it matters at all.
        const auto addressField = fields.string ("address");
        const auto beatsField = fields.number ("posBeats");
        const auto channelField = fields.integer ("midiChannel");

        if (! addressField.value)
            fail ("MIDI event table has a nil or non-string 'address'.");
        if (beatsField.wrongType)
            fail (notOfType ("posBeats", "a number"));
        if (! beatsField.value)
            fail ("MIDI event table is missing a 'posBeats' element.");
        // Only a view: the text lives in addressField, which lasts until the function ends.
        const std::string_view address = *addressField.value;
        const auto beats = *beatsField.value;
        const auto ticks = ticksAt (beats, ticksPerQuarterNote,
                                    "MIDI event table has a 'posBeats' outside the times a MIDI file can hold.");
        const int channel = ignoresChannel (address) ? firstChannel : checkedChannel (channelField);
        // Serves the events that become one message at the table's own time; a note adds its two
        // messages itself.
        const auto add = [&sequence, ticks] (const juce::MidiMessage& message) { sequence.addEvent (message, ticks); };

        if (address == midiAddress::note)
            addNote (fields, address, sequence, channel, beats, ticksPerQuarterNote);
        else if (address == midiAddress::pitch)
            add (juce::MidiMessage::pitchWheel (channel, toPitchBend (fields.numberOr ("value", 0.0))));
        else if (address == midiAddress::sustain)
            add (juce::MidiMessage::controllerEvent (channel, midiNumbers::sustainController,
                                                     toDataByte (fields.numberOr ("value", 0.0))));
        else if (address == midiAddress::controller)
        {
            const auto value = toDataByte (fields.numberOr ("value", 0.0));
            const auto index = fields.requiredInteger ("index", missing (address, "an 'index'"));
            // The index wraps like a note number, so 200 becomes controller 72.
            add (juce::MidiMessage::controllerEvent (channel, static_cast<int> (index & 0x7f), value));
        }
        else if (address == midiAddress::pressure)
            add (juce::MidiMessage::channelPressureChange (channel, toDataByte (fields.numberOr ("value", 0.0))));
        else if (address == midiAddress::timeSignature)
        {
            const auto numerator = fields.requiredInteger ("numerator", missing (address, "a 'numerator'"));
            const auto denominator = fields.requiredInteger ("denominator", missing (address, "a 'denominator'"));
            add (timeSignature (numerator, denominator));
        }
        else if (address == midiAddress::tempo)
        {
            // Read without requiredNumber because a value of the wrong type shares the message for
            // tempos that are not positive.
            const auto bpm = fields.number ("bpm");
            if (! bpm.value && ! bpm.wrongType)
                fail (missing (address, "a 'bpm'"));
            // Written as a negated comparison so that NaN fails too; the tempo conversion relies
            // on this check.
            if (! bpm.value || ! (*bpm.value > 0.0 && std::isfinite (*bpm.value)))
                fail ("MIDI '/tempo' event table has a 'bpm' that is not a positive number.");
            add (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote (*bpm.value)));
        }
        else if (address == midiAddress::name)
        {
            // Kept in a variable because checkedLength returns a view of it; metaEvent copies the
            // bytes.
            const auto text = fields.requiredString ("text", missing (address, "a 'text'"));
            add (metaEvent (static_cast<juce::uint8> (midiNumbers::trackNameMeta),
                            checkedLength (text, "MIDI '/name' event table has a 'text' longer than a MIDI file can "
                                                 "hold.")));
        }
        else if (address == midiAddress::trackEnd)
            add (juce::MidiMessage::endOfTrack());
        else if (address == midiAddress::genericMidi)
        {
            const auto bytes = fields.requiredString ("bytes", missing (address, "a 'bytes'"));
            // A message needs at least its status byte. Beyond the length, the content is not
            // examined.
            if (bytes.empty())
                fail ("MIDI '/genericMidi' event table has an empty 'bytes' element.");
            checkedLength (bytes, "MIDI '/genericMidi' event table has a 'bytes' longer than a MIDI file can hold.");
            add (juce::MidiMessage (bytes.data(), static_cast<int> (bytes.size())));
        }
        else if (address == midiAddress::unmatchedOn || address == midiAddress::unmatchedOff)
        {
            const auto note = noteOf (fields.requiredInteger ("midiNote", missing (address, "a 'midiNote'")));
            // Half velocity, written as 64, is the default here, unlike the full velocity of a
            // complete note.
            const auto velocity = dataByteOf (fields.numberOr ("velocity", 0.5));
            add (address == midiAddress::unmatchedOn ? juce::MidiMessage::noteOn (channel, note, velocity)
                                                     : juce::MidiMessage::noteOff (channel, note, velocity));
        }
        else
            fail ("MIDI event table has an unrecognised address: " + juce::String (address.data(), address.size()));
    }

    /** The number of elements of the table-like value on top of L's stack (its __len counts). */
    lua_Integer lengthOf (lua_State* L)
    {
        // Raises a Lua error if a __len metamethod returns something other than an integer.
        return luaL_len (L, -1);
    }

    // The track table is on top of the stack, which is left as it was.
    juce::MidiMessageSequence trackTableToSequence (lua_State* L, double ticksPerQuarterNote)
    {
        lua_getfield (L, -1, "events");
        if (! lua::isTableLike (L, -1))
            fail ("MIDI track table has no 'events' sub-table.");
        juce::MidiMessageSequence sequence;
        const auto count = lengthOf (L);
        // A hole inside the counted range reads as nil and fails the table test below, so events
        // are not skipped silently.
        for (lua_Integer index = 1; index <= count; ++index)
        {
            lua_geti (L, -1, index);
            if (! lua::isTableLike (L, -1))
                fail ("MIDI has an 'event' element that is not a table.");
            // The event table is on top; its absolute index stays right while fields are pushed
            // and popped above it.
            eventTableToMessages (TableFields (L, -1), sequence, ticksPerQuarterNote);
            lua_pop (L, 1);
        }
        lua_pop (L, 1);
        // Done once the track is complete, since a note-off may come from a later table than its
        // note-on.
        sequence.updateMatchedPairs();
        return sequence;
    }

    // Only nil selects the default of 960. Text, a fraction such as 1.5 and a number out of range
    // share one error.
    int ticksPerQuarterNoteOf (const TableFields& table)
    {
        const auto field = table.integer ("ticksPerQuarterNote");
        if (! field.value && ! field.wrongType)
            return static_cast<int> (defaultTicksPerQuarterNote);
        if (! field.value || *field.value < 1 || *field.value > maxTicksPerQuarterNote)
            fail ("MIDI table has a 'ticksPerQuarterNote' outside 1 to 32767.");
        return static_cast<int> (*field.value);
    }

    // Expects the MIDI table on top of the stack. It leaves the tables it pushed there, for the
    // caller to remove.
    juce::MidiFile convert (lua_State* L)
    {
        if (! lua::isTableLike (L, -1))
            fail ("MIDI table has no 'tracks' sub-table.");
        const auto ticksPerQuarterNote = ticksPerQuarterNoteOf (TableFields (L, -1));
        lua_getfield (L, -1, "tracks");
        if (! lua::isTableLike (L, -1))
            fail ("MIDI table has no 'tracks' sub-table.");
        const auto count = lengthOf (L);
        // Tested before the loop, so that an oversized list is refused without converting a track.
        if (count > maxTracks)
            fail ("MIDI table has more tracks than a MIDI file can hold.");
        juce::MidiFile file;
        file.setTicksPerQuarterNote (ticksPerQuarterNote);
        for (lua_Integer index = 1; index <= count; ++index)
        {
            lua_geti (L, -1, index);
            if (! lua::isTableLike (L, -1))
                fail ("MIDI table has a 'track' element that is not a table.");
            file.addTrack (trackTableToSequence (L, static_cast<double> (ticksPerQuarterNote)));
            // Puts the track list back on top, where the next lua_geti looks for it.
            lua_pop (L, 1);
        }
        return file;
    }
} // namespace

MidiFileOrError tableToMidiFile (lua_State* L, const lua::Object& midiTable)
{
    // Enough for the file, track list, track, event list and event tables with a field on top.
    // Metamethods run in frames with room of their own.
    luaL_checkstack (L, 8, "MIDI table");
    // Remembered before the table is pushed, so that both ways out remove it together with what
    // the conversion left above it.
    const int top = lua_gettop (L);
    midiTable.push (L);
    try
    {
        auto file = convert (L);
        lua_settop (L, top);
        return file;
    }
    catch (const ConversionError& error)
    {
        lua_settop (L, top);
        return error.message;
    }
}

int toDataByte (double value)
{
    // Clamped in double precision first: a float cannot hold every double.
    const auto clamped = static_cast<float> (std::isnan (value) ? 0.0 : std::clamp (value, 0.0, 1.0));
    // Rounds to the nearest step, ties to even in the default mode: 0.5 gives 63.5 and thus 64.
    // NaN has become 0 above.
    return static_cast<int> (std::nearbyint (clamped * maxDataByte));
}

int toPitchBend (double value)
{
    // Catches NaN and doubles too large for a float; both leave the wheel at rest.
    if (! (std::abs (value) <= largestFloat))
        return pitchWheelCentre;
    // Maps -1 to 0 and 1 to 16383. Zero lands on 8191.5, and the tie goes to the even 8192,
    // exactly the centre.
    const float position = std::nearbyint ((static_cast<float> (value) + 1.0f) * pitchWheelSteps * 0.5f);
    // A value that fits in a float can still overflow in the multiplication.
    if (! std::isfinite (position))
        return pitchWheelCentre;
    // The low 14 bits, as two's complement keeps them for negative positions.
    const float low = std::fmod (position, pitchWheelPositions);
    // Values beyond -1 to 1 wrap instead of stopping at the ends: 1.5 gives position 20479 and
    // returns 4095, while -1.5 gives -4096 and returns 12288.
    return static_cast<int> (low < 0.0f ? low + pitchWheelPositions : low);
}
} // namespace tolvin
