#pragma once

#include "scripting/lua_reference.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <variant>

namespace tolvin
{
/** A MIDI file read into its Lua table, or the text that tells the loader why
    the file cannot be used. */
using MidiTableOrError = std::variant<lua::Table, juce::String>;

/** Parses a standard MIDI file from the stream as juce::MidiFile::readFrom does
    (at most 200 MiB, note-ons paired with their note-offs) and builds its table
    in L. A file that does not parse, or one timed in SMPTE frames, gives the
    error text with the path filled in. */
MidiTableOrError readMidiFileTable (lua_State* L, juce::InputStream& stream, const juce::String& path);

/** The table of a parsed file whose note-ons are paired: ticksPerQuarterNote,
    lenBeats (the latest track end, in beats) and tracks, each a table whose
    events lists one table per event in the sequence's order. A note-on and its
    note-off make one "/note"; the note-off of a note already taken makes none. */
lua::Table midiFileToTable (lua_State* L, const juce::MidiFile& file, int ticksPerQuarterNote);
} // namespace tolvin
