#pragma once

#include "dsp/blocks/multi_channel_delay.h"
#include "engine/audio_output.h"

#include <cstddef>

namespace tolvin
{
/** Delays one audio output of a node by a fixed number of samples, for a
    node that passes its input through while bypassed and must keep the
    timing of its processing latency. Between blocks the lines hold the last
    `delay` samples of what the node passes through (zeros after a clear), so
    that a bypassed stretch continues the input without a gap or a replay.
    Processing thread, except the constructor (prepare). */
class OutputLatencyDelay
{
public:
    /** A delay of that many samples (allocating) for both channels of the output, zeroed. */
    OutputLatencyDelay (AudioOutput& output, std::size_t delay);

    /** Replaces each channel of the output's current block by the same
        channel delayed; a delay of 0 leaves the samples as they are, and so
        does an output marked silent. */
    void delayOutput() noexcept;
    /** Records what a bypassed block would pass to the output without
        writing it: channel c of the input (zeros where the input has no
        channel c, or no input), for as many channels and samples as the
        output's current block has. */
    void record (const PortWithBuffer* input) noexcept;
    /** Sets both lines to zeros. */
    void clear() noexcept;

    /** The output this entry delays. */
    AudioOutput& getOutput() const noexcept { return *output; }
    /** The delay in samples. */
    std::size_t getDelay() const noexcept { return delay; }

private:
    dsp::MultiChannelDelay lines;
    AudioOutput* output;
    std::size_t delay;
};
} // namespace tolvin
