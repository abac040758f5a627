#pragma once

#include <array>

namespace tolvin
{
/** The kinds of event of a MIDI table, as its events' address names them. */
namespace midiAddress
{
    inline constexpr const char* note = "/note";
    inline constexpr const char* unmatchedOn = "/note/unmatched/on";
    inline constexpr const char* unmatchedOff = "/note/unmatched/off";
    inline constexpr const char* pitch = "/shared/pitch";
    inline constexpr const char* sustain = "/shared/sustain";
    inline constexpr const char* controller = "/shared/controller";
    inline constexpr const char* pressure = "/shared/pressure";
    inline constexpr const char* timeSignature = "/timeSig";
    inline constexpr const char* tempo = "/tempo";
    inline constexpr const char* name = "/name";
    inline constexpr const char* trackEnd = "/trackEnd";
    inline constexpr const char* genericMidi = "/genericMidi";

    inline constexpr std::array all { note,     unmatchedOn,   unmatchedOff, pitch, sustain,  controller,
                                      pressure, timeSignature, tempo,        name,  trackEnd, genericMidi };
} // namespace midiAddress

/** The MIDI numbers that reading and writing tables share. */
namespace midiNumbers
{
    // A data byte's largest value; a byte read from a file with its top bit set counts as this.
    inline constexpr int maxDataByte = 127;
    inline constexpr int pitchWheelCentre = 8192;
    inline constexpr int sustainController = 64;
    inline constexpr int trackNameMeta = 0x03;
    inline constexpr int timeSignatureMeta = 0x58;
} // namespace midiNumbers
} // namespace tolvin
