/*
 * Runs each channel through its own delay line of one fixed length; the constructor sizes both
 * lines, and preparation only chooses how many are used and empties them.
 */
#include "engine/audio_latency_node.h"

#include <algorithm>

namespace tolvin
{
AudioLatencyNode::AudioLatencyNode (int latency) : delayLength (static_cast<std::size_t> (std::max (latency, 0)))
{
    jassert (latency >= 0);
    addPorts (audioIn, audioOut);

    // One sample more than the delay: the line also records the newest sample.
    for (auto& delay : delays)
        delay.resize (delayLength + 1);

    // No listener can be set yet, so this just stores the value; 0 equals the initial latency and
    // returns early.
    setLatency (static_cast<int> (delayLength));
}

void AudioLatencyNode::prepare (double, int)
{
    numChannels = getNumChannels (audioIn.resolveLayout());
    reset();
}

void AudioLatencyNode::reset()
{
    for (auto& delay : delays)
        delay.clear();
}

void AudioLatencyNode::process (const BlockContext& context)
{
    const auto numSamples = static_cast<std::size_t> (context.numSamples);
    for (std::size_t c = 0; c < numChannels; ++c)
        dsp::MultiChannelDelay::processChannel (delays[c], audioIn.getReadPointer (c), audioOut.getWritePointer (c),
                                                numSamples, delayLength);
}
} // namespace tolvin
