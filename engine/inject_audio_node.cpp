#include "engine/inject_audio_node.h"

#include <algorithm>

namespace tolvin
{
InjectAudioNode::InjectAudioNode (ChannelLayout busLayout) : layout (busLayout)
{
    addPort (audioOut);
}

void InjectAudioNode::process (const BlockContext&)
{
    if (! externalInput)
    {
        audioOut.setSilent();
        return;
    }

    // A block shorter or narrower than the output leaves zeros behind it, not
    // what another port left in the shared buffer.
    const auto length = audioOut.getNumSamples();
    const auto copied = std::min (externalInput->getNumSamples(), length);
    const auto copiedChannels = std::min (externalInput->getNumChannels(), audioOut.getNumChannels());

    for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
    {
        auto* destination = audioOut.getWritePointer (c);
        const auto filled = c < copiedChannels ? copied : 0;

        if (filled > 0)
            juce::FloatVectorOperations::copy (destination, externalInput->getChannelPointer (c), filled);
        juce::FloatVectorOperations::clear (destination + filled, length - filled);
    }
}
} // namespace tolvin
