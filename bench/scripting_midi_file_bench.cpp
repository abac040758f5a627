// Loading a MIDI file of about 1 MB into its Lua table. MidiFileToTable times
// readMidiFileTable (the parse and the tables, as the script's load makes them)
// and juce::MidiFile::readFrom alone (the parse and the note pairing) on the
// same bytes in alternating batches, so that both see the same load on the
// machine, and reports per load "tables" and "readFrom" (seconds, shown scaled)
// and "ratio" (ours / readFrom's; at or below 3 is the goal). The Time column
// covers one batch of each.
#include "bench/batch_comparison.h"
#include "scripting/lua_code.h"
#include "scripting/lua_state.h"
#include "scripting/midi_table_reader.h"

namespace
{
constexpr int tracks = 8;
constexpr int notesPerTrack = 8'000;
constexpr int ticksPerQuarterNote = 480;

// Eight tracks of notes a sixteenth apart, each with a controller and a pitch-wheel
// move, under a name, a tempo and a time signature: about 1 MB.
juce::MemoryBlock makeMidiFile()
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    for (int track = 0; track < tracks; ++track)
    {
        juce::MidiMessageSequence sequence;
        const int channel = track + 1;
        sequence.addEvent (juce::MidiMessage::textMetaEvent (3, "Track " + juce::String (channel)));
        sequence.addEvent (juce::MidiMessage::tempoMetaEvent (500'000));
        sequence.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
        for (int note = 0; note < notesPerTrack; ++note)
        {
            const double start = note * ticksPerQuarterNote / 4.0;
            const int number = 36 + (note * 7 + track) % 60;
            sequence.addEvent (juce::MidiMessage::controllerEvent (channel, 1, note % 128), start);
            sequence.addEvent (juce::MidiMessage::pitchWheel (channel, (note * 97) % 16384), start);
            sequence.addEvent (juce::MidiMessage::noteOn (channel, number, static_cast<juce::uint8> (1 + note % 127)),
                               start);
            sequence.addEvent (juce::MidiMessage::noteOff (channel, number), start + ticksPerQuarterNote / 8.0);
        }
        file.addTrack (sequence);
    }
    juce::MemoryOutputStream bytes;
    file.writeTo (bytes, 1);
    return bytes.getMemoryBlock();
}

void MidiFileToTable (benchmark::State& run)
{
    const auto bytes = makeMidiFile();
    tolvin::lua::State state;
    tolvin::LuaCode::openLibraries (state);
    tolvin::bench::compareInBatches (
        run, 1, "tables",
        [&]
        {
            {
                juce::MemoryInputStream stream (bytes, false);
                benchmark::DoNotOptimize (tolvin::readMidiFileTable (state, stream, "bench.mid"));
            }
            // The tables are garbage now: collecting them is part of the load's cost.
            lua_gc (state, LUA_GCCOLLECT);
        },
        "readFrom",
        [&]
        {
            juce::MemoryInputStream stream (bytes, false);
            juce::MidiFile file;
            benchmark::DoNotOptimize (file.readFrom (stream, true));
        });
    run.counters["bytes"] = static_cast<double> (bytes.getSize());
}

BENCHMARK (MidiFileToTable)->Unit (benchmark::kMillisecond);
} // namespace
