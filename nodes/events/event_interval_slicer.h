#pragma once

#include "engine/block_context.h"
#include "engine/event_queue.h"

#include <cstdint>

namespace tolvin
{
/** Musical time for each stretch of a block between events: the interval
    walk cuts the block at every event's time and gives each stretch (and
    each event, as a zero-length interval at its time) its position and
    length in seconds and beats. While the transport plays, an interval
    that starts within a millisecond (or a thousandth of a beat) of the
    previous one's end is joined to it, so rounding does not leave gaps; the
    join reaches across blocks. Processing thread. */
class EventIntervalSlicer
{
public:
    /** Below this distance from the previous end, in seconds and in beats, an interval joins it. */
    static constexpr double joinThreshold = 0.001;

    virtual ~EventIntervalSlicer() = default;

    /** Sets the current interval from its start and length in samples and the block's context. */
    void setInterval (std::int32_t intervalStart, std::int32_t intervalLength, const BlockContext& context) noexcept;

    /** The interval walk over the block's events (their times clamped into
        the block): onInterval() for every stretch of samples between events,
        onEvent (event) for each event at its zero-length interval. A block
        without samples walks nothing. */
    template <typename IntervalHook, typename EventHook>
    void walk (const EventQueue& events, const BlockContext& context, IntervalHook&& onInterval,
               EventHook&& onEvent) noexcept
    {
        start = 0;
        blockLength = context.numSamples;
        if (blockLength <= 0)
            return;

        for (const auto& event : events)
        {
            auto time = clampEventTime (event.time, blockLength);
            if (time > start)
            {
                setInterval (start, time - start, context);
                onInterval();
                start = time;
            }
            else
            {
                time = start;
            }
            setInterval (time, 0, context);
            onEvent (event);
        }

        if (start < blockLength)
        {
            setInterval (start, blockLength - start, context);
            onInterval();
        }
    }

    /** The current interval's start, in seconds of the host timeline and in beats. */
    double posSeconds = 0.0;
    double posBeats = 0.0;
    /** The current interval's length, in seconds and in beats. */
    double lenSeconds = 0.0;
    double lenBeats = 0.0;
    /** The walk's position in the block and the current interval's length, in samples. */
    std::int32_t start = 0;
    std::int32_t length = 0;
    /** The samples of the block being walked. */
    std::int32_t blockLength = 0;
    /** Set by the owner; 1000 until then. */
    double sampleRate = 1000.0;
};
} // namespace tolvin
