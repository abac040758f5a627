#pragma once

#include "dsp/blocks/multi_channel_delay.h"
#include "engine/audio_processor_node.h"

#include <array>

namespace tolvin
{
/** Delays its input by a fixed number of samples, which is also its latency.
    The graph inserts these nodes itself so that signals meeting at a node
    arrive aligned in time; they have no tree and no listener.

    A mono input is delayed on one channel, a stereo one on two; the output
    follows the input's layout. A silent input is delayed as zeros, so the
    tail of a signal still comes out, and the output is never silent. The
    delay lines are allocated only at construction. */
class AudioLatencyNode final : public AudioProcessorNode
{
public:
    /** A node delaying by latency samples (a negative latency counts as none). */
    explicit AudioLatencyNode (int latency);

    /** Takes the channel count from the input's layout and clears the delay lines. */
    void prepare (double sampleRate, int maxBlockSize) override;
    /** Clears the delay lines. */
    void reset() override;
    void process (const BlockContext& context) override;

private:
    AudioInput audioIn { ids::audioIn };
    AudioOutput audioOut { ids::audioOut, [this] { return getInputsLayout(); } };
    std::array<dsp::MultiChannelDelay::ChannelState, 2> delays;
    // The channels processed, from the input's layout at the last preparation.
    std::size_t numChannels = 2;
    const std::size_t delayLength;
};
} // namespace tolvin
