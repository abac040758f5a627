/*
 * Ends the graph: registers one audio input port per output bus and, each block, copies what
 * arrived there into the memory the driver attached for that bus.
 */
#include "engine/audio_graph_io.h"

#include <algorithm>

namespace tolvin
{
AudioGraphIO::TerminalNode::TerminalNode (const std::vector<AudioBusLayout::Bus>& buses)
{
    busOutputs.reserve (buses.size());

    for (const auto& bus : buses)
    {
        auto& output = busOutputs.emplace_back (Output {
            bus,
            std::make_unique<AudioInput> (bus.name, std::initializer_list { ChannelLayout (bus.channelLayout) }),
            {} });
        addPort (*output.input);
    }
}

void AudioGraphIO::TerminalNode::setDestination (std::size_t index, juce::dsp::AudioBlock<float> block) noexcept
{
    // The index is not checked; it must be below the number of buses.
    busOutputs[index].destination = block;
}

void AudioGraphIO::TerminalNode::process (const BlockContext&)
{
    for (auto& output : busOutputs)
    {
        if (! output.bus.enabled)
            continue;

        auto& destination = output.destination;
        const auto& input = *output.input;

        if (input.isSilent())
        {
            destination.clear();
            continue;
        }

        // Copying stops at the smaller of both sides: a stereo input into a mono block copies one
        // channel, and an unset destination gets nothing.
        const auto channels = std::min (input.getNumChannels(), destination.getNumChannels());
        const auto length = std::min (input.getNumSamples(), destination.getNumSamples());

        for (std::size_t c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (destination.getChannelPointer (c), input.getReadPointer (c), length);
    }
}
} // namespace tolvin
