#pragma once

#include "engine/audio_processor_node.h"

#include <cstdint>
#include <memory_resource>
#include <span>

namespace tolvin
{
/** Brings the events of one event input into the graph: before each piece
    of a block the owner clears it, as every producer, then hands it the
    driver's events of that piece; "eventsOut" offers them to the graph. The
    node itself processes nothing. */
class InjectEventsNode final : public AudioProcessorNode
{
public:
    /** Events a block may bring in before the queue asks its memory for more. */
    static constexpr std::size_t reservedEvents = 512;

    /** A node whose queue lives on memory (the engine's real-time memory);
        throws std::bad_alloc when it cannot reserve the queue. */
    explicit InjectEventsNode (std::pmr::memory_resource& memory);

    /** Empties the queue; the node produces events. */
    bool clearOutputEvents() override;

    /** Adds, in time order, the driver's events of the piece of a block of
        blockLength samples that starts pieceStart samples in and lasts
        pieceLength: those whose time, clamped into the block, falls in the
        piece, each at its offset from the piece's start. Returns how many
        the memory could not take (dropped). Processing thread. */
    std::uint64_t injectPiece (std::span<const Event> driverEvents, int pieceStart, int pieceLength,
                               int blockLength) noexcept;

    /** The output cables reach as the event input's name. */
    const EventsOutput& getEventsOutput() const noexcept { return eventsOut; }

private:
    EventQueue events;
    EventsOutput eventsOut { ids::eventsOut, &events };
};
} // namespace tolvin
