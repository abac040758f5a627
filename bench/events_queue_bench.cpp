// What putting events into a block's queue costs: insertEventSorted of 16,
// 128 and 1024 note ons ("events") into a queue on the engine's real-time
// memory, in time order or reversed ("reversed"), against
// juce::MidiBuffer::addEvent of as many note-on messages at the same times
// (its memory reserved first, as ours is). Counters per filled queue: "ours",
// "MidiBuffer", "ratio" (goals 1.0 or less in order, 1.5 or less reversed).
#include "bench/batch_comparison.h"
#include "engine/engine_environment.h"
#include "engine/event_queue.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace
{
using namespace tolvin;

constexpr int queuesPerBatch = 50;
constexpr int blockLength = 1024;

void insertEventsSorted (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    const bool reversed = state.range (1) != 0;

    std::vector<Event> events;
    for (int i = 0; i < count; ++i)
    {
        auto& event = events.emplace_back (Event::NoteOn { 0, 36 + i % 64, 0.8f, 0 });
        event.time = (reversed ? count - 1 - i : i) * blockLength / count;
    }
    std::vector<juce::MidiMessage> messages;
    for (const auto& event : events)
        messages.push_back (juce::MidiMessage::noteOn (1, event.as<Event::NoteOn>()->midiNote, 0.8f));

    EngineEnvironment environment;
    EventQueue queue (&environment.getRealtimeMemory());
    queue.reserve (static_cast<std::size_t> (count));
    juce::MidiBuffer buffer;
    buffer.ensureSize (static_cast<std::size_t> (count) * 16);

    bench::compareInBatches (
        state, queuesPerBatch, "ours",
        [&]
        {
            queue.clear();
            for (const auto& event : events)
                insertEventSorted (queue, event);
            benchmark::DoNotOptimize (queue.data());
        },
        "MidiBuffer",
        [&]
        {
            buffer.clear();
            for (std::size_t i = 0; i < events.size(); ++i)
                buffer.addEvent (messages[i], events[i].time);
            benchmark::DoNotOptimize (buffer.data.data());
        });
}
BENCHMARK (insertEventsSorted)->ArgNames ({ "events", "reversed" })->ArgsProduct ({ { 16, 128, 1024 }, { 0, 1 } });
} // namespace
