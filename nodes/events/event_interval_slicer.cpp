/*
 * Works out a stretch's position and length in seconds and beats from the block's tempo and time,
 * and closes small gaps to the interval set before it while the transport plays.
 */
#include "nodes/events/event_interval_slicer.h"

#include <cmath>

namespace tolvin
{
namespace
{
    /** Moves a start that lies just off the previous end onto it; a
        non-empty interval keeps its end by taking the difference. */
    void joinToPrevious (double& newPosition, double& newLength, double previousEnd) noexcept
    {
        // With a previous end of 1.0, a new position of 1.0004 and a length of 0.01, the start
        // becomes 1.0 and the length 0.0104, so the end stays at 1.0104.
        const auto gap = newPosition - previousEnd;
        if (gap == 0.0 || std::abs (gap) >= EventIntervalSlicer::joinThreshold)
            return;
        newPosition = previousEnd;
        if (newLength > 0.0)
            newLength += gap;
    }
} // namespace

void EventIntervalSlicer::setInterval (std::int32_t intervalStart, std::int32_t intervalLength,
                                       const BlockContext& context) noexcept
{
    const auto beatsPerSecond = context.bpm / 60.0;
    const auto offsetSeconds = intervalStart / sampleRate;
    auto newPosSeconds = offsetSeconds + context.timeInSeconds;
    auto newLenSeconds = intervalLength / sampleRate;
    auto newPosBeats = offsetSeconds * beatsPerSecond + context.ppqPosition;
    auto newLenBeats = newLenSeconds * beatsPerSecond;

    if (context.isPlaying)
    {
        // The fields still hold the previous interval here, so both joins must come before the
        // assignments below.
        joinToPrevious (newPosSeconds, newLenSeconds, posSeconds + lenSeconds);
        joinToPrevious (newPosBeats, newLenBeats, posBeats + lenBeats);
    }

    posSeconds = newPosSeconds;
    posBeats = newPosBeats;
    lenSeconds = newLenSeconds;
    lenBeats = newLenBeats;
    length = intervalLength;
}
} // namespace tolvin
