#pragma once

#include <cstdint>

namespace tolvin
{
/** What one processing call is about: handed by reference to const to every
    port's beginBlock and every node's process. The defaults are the values a
    sub-graph owner gives when it has no host transport to pass on. */
struct BlockContext
{
    /** Samples in this block: 0 up to the maximum block size given to prepare. */
    std::int32_t numSamples = 0;
    /** Tempo in beats per minute. */
    double bpm = 1.0;
    /** Position at the block's first sample, in quarter notes. */
    double ppqPosition = 0.0;
    /** Time at the block's first sample, in seconds. */
    double timeInSeconds = 0.0;
    /** Position at the block's first sample, in samples. */
    std::int64_t timeInSamples = 0;
    /** Whether the transport runs. */
    bool isPlaying = false;
};
} // namespace tolvin
