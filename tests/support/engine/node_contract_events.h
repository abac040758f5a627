#pragma once

#include "engine/engine_environment.h"
#include "engine/events_ports.h"

#include <cstddef>
#include <string>

namespace tolvin::test
{
/** The events that every events input of a contract's node receives in each
    block, the same pattern for every block of a length: note ons and offs at
    the first sample, in the middle and at the last one (several at one
    sample), a voice on and off, shared and per-voice values (NaN and 1e30 at
    the first sample, ordinary ones in the middle), custom events with a
    property, all-notes-off and all-sounds-off, 64 events in all. Its events
    and their properties live on the environment's real-time memory, as the
    engine's injected events do. */
class ContractEventPattern
{
public:
    static constexpr std::size_t eventsPerBlock = 64;

    /** Interns the custom address and property name; throws std::bad_alloc when the memory is exhausted. */
    explicit ContractEventPattern (EngineEnvironment& environment);

    /** Replaces what the queue holds by the pattern of a block of numSamples
        samples, in time order; nothing for a 0-sample block. Test thread,
        while the processing thread is idle. */
    void fill (EventQueue& queue, int numSamples) const;

private:
    std::pmr::memory_resource& memory;
    const char* customAddress;
    const char* customProperty;
};

/** Empty when every event of an events output lies in [0, numSamples) in
    time order, else the first that does not and why. */
std::string checkEventTimes (const EventQueue& events, int numSamples);
} // namespace tolvin::test
