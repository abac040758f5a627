/*
 * Moves samples between the buffers of ports within one block and describes those buffers as JUCE
 * audio blocks. It works on pointers that assignBuffer stored, so that call must come before
 * samples are touched. Copying goes through the source's read pointer and so writes zeros for a
 * silent source, while adding leaves such a source out. The sample loops stop at the length both
 * ports share.
 */
#include "engine/port_with_buffer.h"

#include <algorithm>

namespace tolvin
{
juce::dsp::AudioBlock<const float> PortWithBuffer::getReadBlock() const noexcept
{
    const float* const* data = silent ? silentChannels.data() : channels.data();
    return { data, numChannels, numSamples };
}

juce::dsp::AudioBlock<float> PortWithBuffer::getWriteBlock() noexcept
{
    return { channels.data(), numChannels, numSamples };
}

std::size_t PortWithBuffer::getCommonLength (const PortWithBuffer& source) const noexcept
{
    return std::min (numSamples, source.numSamples);
}

// Leaves assignedChannels alone, so the port's own buffers can still be found after channels
// points into the source.
void PortWithBuffer::readInPlace (const PortWithBuffer& source) noexcept
{
    numChannels = source.numChannels;
    numSamples = source.numSamples;
    silent = source.silent;
    channels = source.channels;
}

void PortWithBuffer::copyFrom (const PortWithBuffer& source) noexcept
{
    const auto length = getCommonLength (source);

    for (std::size_t c = 0; c < numChannels; ++c)
    {
        // Tested before the modulo, which would divide by zero for a source without channels. A
        // mono port fed by a stereo source takes channel 0 only.
        if (source.numChannels == 0)
            juce::FloatVectorOperations::clear (channels[c], length);
        else
            juce::FloatVectorOperations::copy (channels[c], source.getReadPointer (c % source.numChannels), length);
    }
}

void PortWithBuffer::copyChannelFrom (std::size_t channel, const PortWithBuffer& source,
                                      std::size_t sourceChannel) noexcept
{
    juce::FloatVectorOperations::copy (channels[channel], source.getReadPointer (sourceChannel),
                                       getCommonLength (source));
}

void PortWithBuffer::addFrom (const PortWithBuffer& source) noexcept
{
    if (source.silent || source.numChannels == 0)
        return;

    const auto length = getCommonLength (source);

    for (std::size_t c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::add (channels[c], source.channels[c % source.numChannels], length);
}

void PortWithBuffer::assignBuffer (float* channel0, float* channel1, float* silent0, float* silent1,
                                   std::size_t bufferCapacity) noexcept
{
    channels = assignedChannels = { channel0, channel1 };
    silentChannels = { silent0, silent1 };
    capacity = bufferCapacity;
}
} // namespace tolvin
