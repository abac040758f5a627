#pragma once

// What the MIDI fuzz targets check of converting a table into a file, as the
// script's save does: an error has a text, and a file writes and what it wrote
// reads back with every track.
#include "scripting/lua_code.h"
#include "scripting/lua_state.h"
#include "scripting/midi_table_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace tolvin::fuzz
{
// juce::MidiFile::readFrom takes the number of tracks as a signed 16-bit value.
inline constexpr int readableTracks = 32767;

[[noreturn]] inline void failMidi (const char* target, std::string_view what)
{
    std::fprintf (stderr, "%s: %.*s\n", target, static_cast<int> (what.size()), what.data());
    std::abort();
}

/** Writes the file to memory and reads it back; aborts when either fails or a track is lost. */
inline void checkWrittenFileReads (const char* target, const juce::MidiFile& file)
{
    juce::MemoryOutputStream written;
    if (! file.writeTo (written, 1))
        failMidi (target, "writeTo failed");
    juce::MemoryInputStream input (written.getData(), written.getDataSize(), false);
    juce::MidiFile back;
    if (! back.readFrom (input, true))
        failMidi (target, "the written file does not read");
    if (file.getNumTracks() <= readableTracks && back.getNumTracks() != file.getNumTracks())
        failMidi (target, "the written file reads with another number of tracks");
}

/** Converts the table at index 1 of L (call it inside a Lua call, as save runs)
    and checks the file it gives; an error text that acceptError refuses aborts. */
inline void checkTableConversion (lua_State* L, const char* target, bool (*acceptError) (const juce::String&))
{
    const auto converted = tableToMidiFile (L, lua::Object (L, 1));
    if (const auto* error = std::get_if<juce::String> (&converted))
    {
        if (! acceptError (*error))
            failMidi (target, ("an unexpected conversion error: " + *error).toStdString());
    }
    else
        checkWrittenFileReads (target, std::get<juce::MidiFile> (converted));
}

/** A Lua state with the program's libraries, for the life of the fuzzer. */
struct LibrariesState
{
    LibrariesState() { LuaCode::openLibraries (state); }
    lua::State state;
};
} // namespace tolvin::fuzz
