// What following notes costs: the "FrequencyStream" node through
// processWithPorts over blocks of 512 samples at 48 kHz holding 0, 16 and 128
// note ons ("notes", spread evenly over the block), against reading a
// juce::MidiBuffer of the same notes and filling each stretch between them
// with its note's frequency by FloatVectorOperations::fill. Counters per
// block: "ours", "MidiBuffer", "ratio" (goal 1.2 or less).
#include "bench/batch_comparison.h"
#include "bench/node_on_buffers.h"
#include "nodes/events/events_node_types.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
using namespace tolvin;

constexpr double sampleRate = 48000.0;
constexpr int blockLength = 512;
constexpr int blocksPerBatch = 200;

void frequencyStreamNotes (benchmark::State& state)
{
    const auto notes = static_cast<int> (state.range (0));
    juce::AudioBuffer<float> input (2, blockLength), output (2, blockLength);
    input.clear();
    bench::NodeOnBuffers ours (eventsNodeTypes, "FrequencyStream", {}, input, output, sampleRate);

    EventQueue queue;
    juce::MidiBuffer midi;
    for (int i = 0; i < notes; ++i)
    {
        const auto note = 48 + (i * 7) % 36;
        auto& event = queue.emplace_back (Event::NoteOn { 0, note, 0.8f, 0 });
        event.time = i * blockLength / notes;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), event.time);
    }
    EventsOutput source ("notes", &queue);
    for (auto* port : ours.node->getPorts())
        if (auto* events = dynamic_cast<EventsInput*> (port))
            events->connect (source);

    const BlockContext context { blockLength };
    auto* out = output.getWritePointer (0);
    auto frequency = 440.0f;
    bench::compareInBatches (
        state, blocksPerBatch, "ours", [&] { ours.process (context); }, "MidiBuffer",
        [&]
        {
            int position = 0;
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                if (! message.isNoteOn())
                    continue;
                juce::FloatVectorOperations::fill (out + position, frequency, metadata.samplePosition - position);
                position = metadata.samplePosition;
                frequency = static_cast<float> (juce::MidiMessage::getMidiNoteInHertz (message.getNoteNumber()));
            }
            juce::FloatVectorOperations::fill (out + position, frequency, blockLength - position);
            benchmark::DoNotOptimize (out);
        });
}
BENCHMARK (frequencyStreamNotes)->ArgName ("notes")->Arg (0)->Arg (16)->Arg (128);
} // namespace
