#pragma once

#include "scripting/lua_reference.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <variant>

namespace tolvin
{
/** A MIDI file built from its Lua table, or the text of the first conversion error. */
using MidiFileOrError = std::variant<juce::MidiFile, juce::String>;

/** Builds the file that the MIDI table describes, in the table format that
    midiFileToTable makes: ticksPerQuarterNote (960 when absent), then every
    track of tracks, each sequence's note-ons paired with their note-offs.
    Fields are read on L (the calling thread) with Lua's ordinary indexing, so
    a metamethod that raises raises a Lua error here: call it inside a Lua call. */
MidiFileOrError tableToMidiFile (lua_State* L, const lua::Object& midiTable);

/** The data byte of a 0 to 1 value: clamped, times 127 in single precision, to
    the nearest integer (halves to even). Not a number gives 0. */
int toDataByte (double value);

/** The 14-bit pitch-wheel position of a -1 to 1 value, not clamped: (x + 1) *
    16383 / 2 in single precision to the nearest integer (halves to even), of
    which the low 14 bits are kept. A value that is not finite gives the centre. */
int toPitchBend (double value);
} // namespace tolvin
