/*
 * Fills a queue with a fixed event pattern for a block length, and checks the times in a queue of
 * written events. The constructor interns the custom address and property name once, and fill
 * reuses those pointers. fill gathers the events group by group in a scratch vector, then sorts
 * them by time and moves them into the queue.
 */
#include "tests/support/engine/node_contract_events.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tolvin::test
{
namespace
{
    constexpr float huge = 1e30f;
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr std::int32_t firstVoice = 1, secondVoice = 2;
    constexpr std::int32_t modWheel = 1, brightness = 74;
    // The note on and off pairs spread over the block that make up the 64 events.
    constexpr std::int32_t spreadPairs = 20;
    // Differs from notes 60 and 64, so the spread note offs name neither of those notes.
    constexpr std::int32_t spreadNote = 72;
} // namespace

ContractEventPattern::ContractEventPattern (EngineEnvironment& environment)
    : memory (environment.getRealtimeMemory()), customAddress (environment.internString ("/contract/custom")),
      customProperty (environment.internString ("amount"))
{
}

void ContractEventPattern::fill (EventQueue& queue, int numSamples) const
{
    // Cleared before the length test, so that a 0-sample block leaves the queue empty rather than
    // holding the previous block's events.
    queue.clear();
    if (numSamples <= 0)
        return;

    // For 64 samples these are 32 and 63; for a single sample both are 0, and the whole pattern
    // falls on that sample.
    const std::int32_t middle = numSamples / 2, last = numSamples - 1;
    std::vector<Event> events;
    events.reserve (eventsPerBlock);
    const auto add = [&] (std::int32_t time, Event::Data data, float property = 0.0f, bool withProperty = false)
    {
        Event::Properties properties (&memory);
        if (withProperty)
            properties.push_back ({ customProperty, property });
        auto& event = events.emplace_back (data, std::move (properties));
        event.time = time;
    };

    add (0, Event::NoteOn { firstVoice, 60, 0.8f, 0 });
    add (0, Event::VoiceOn { firstVoice });
    add (0, Event::SharedPitch { notANumber });
    add (0, Event::SharedPressure { huge });
    add (0, Event::SharedController { notANumber, modWheel });
    add (0, Event::SharedSustain { huge });
    add (0, Event::VoicePitch { huge, firstVoice });
    add (0, Event::VoicePressure { notANumber, std::nullopt });
    add (0, Event::VoiceController { huge, brightness, firstVoice });
    add (0, Event::Custom { customAddress, firstVoice }, notANumber, true);

    add (middle, Event::NoteOff { firstVoice, 60, 0.5f });
    add (middle, Event::NoteOn { secondVoice, 64, 1.0f, 0 });
    add (middle, Event::SharedPitch { 0.25f });
    add (middle, Event::SharedPressure { 0.5f });
    add (middle, Event::SharedController { 0.5f, modWheel });
    add (middle, Event::SharedSustain { 0.0f });
    add (middle, Event::VoicePitch { 0.25f, secondVoice });
    add (middle, Event::VoicePressure { 0.5f, secondVoice });
    add (middle, Event::VoiceController { 0.5f, brightness, std::nullopt });
    add (middle, Event::Custom { customAddress, std::nullopt }, 0.5f, true);

    add (last, Event::NoteOff { secondVoice, 64, 0.0f });
    add (last, Event::VoiceOff { firstVoice, 0.01f });
    add (last, Event::AllNotesOff {});
    add (last, Event::AllSoundsOff {});

    for (std::int32_t pair = 0; pair < spreadPairs; ++pair)
    {
        // Multiplying before dividing spreads the pairs evenly: at 64 samples pair 1 lands on 3
        // and pair 19 on 60. The time stays below numSamples because pair is below spreadPairs. In
        // blocks shorter than 20 samples several pairs share a sample.
        const auto time = static_cast<std::int32_t> (static_cast<std::int64_t> (pair) * numSamples / spreadPairs);
        add (time, Event::NoteOn { secondVoice, spreadNote, 0.5f, 0 });
        add (time, Event::NoteOff { secondVoice, spreadNote, 0.5f });
    }

    // Ten events at the start, ten in the middle, four at the end and 20 pairs make 64. A change
    // to these groups must keep the sum equal to eventsPerBlock, which the rig also uses to
    // reserve its queues.
    jassert (events.size() == eventsPerBlock);
    // The sort must be stable: both events of a spread pair have the same time, and the note off
    // has to stay behind its note on.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.time < b.time; });
    for (auto& event : events)
        queue.push_back (std::move (event));
}

std::string checkEventTimes (const EventQueue& events, int numSamples)
{
    // Equal times pass; only a step back in time fails. With numSamples 0 the range is empty, so
    // the first event is reported.
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        const auto time = events[i].time;
        if (time < 0 || time >= numSamples)
            return "event " + std::to_string (i) + " at " + std::to_string (time) + " lies outside [0, "
                   + std::to_string (numSamples) + ")";
        if (i > 0 && time < events[i - 1].time)
            return "event " + std::to_string (i) + " at " + std::to_string (time) + " comes after one at "
                   + std::to_string (events[i - 1].time);
    }
    return {};
}
} // namespace tolvin::test
