#pragma once

#include "engine/block_context.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

namespace tolvin
{
/** The samples of an audio port for the current block.

    The graph owns the sample memory; a port only points into it, and buffers
    are shared: an output's memory may be another port's memory a moment later.
    So a node reads its inputs with getReadPointer or getReadBlock (zeros while
    the port is silent) and writes every sample of every channel of each of
    its outputs, unless it marks the output silent instead and writes nothing.
    Every channel holds at least the graph's maximum block size. */
class PortWithBuffer
{
public:
    virtual ~PortWithBuffer() = default;

    /** Graph side, at every preparation: works out the layout and channel count. */
    virtual void updateChannels (double sampleRate, int maxBlockSize) = 0;
    /** Graph side, when the node is reset; audio ports keep their samples. */
    virtual void reset() {}
    /** Graph side, just before the node processes: describes this block's samples. */
    virtual void beginBlock (const BlockContext& context) = 0;

    /** Channels of the current layout: 1 mono, 2 stereo, 0 none. */
    std::size_t getNumChannels() const noexcept { return numChannels; }
    /** Valid samples per channel in this block. */
    std::size_t getNumSamples() const noexcept { return numSamples; }
    /** True when the port carries no signal in this block (its samples count as zeros). */
    bool isSilent() const noexcept { return silent; }

    /** A channel to read: the shared zeros while the port is silent. */
    const float* getReadPointer (std::size_t channel) const noexcept
    {
        return (silent ? silentChannels : channels)[channel];
    }
    /** A channel of an output to write, for this block. */
    float* getWritePointer (std::size_t channel) noexcept { return channels[channel]; }

    /** All channels to read, numSamples long (the zeros while silent). */
    juce::dsp::AudioBlock<const float> getReadBlock() const noexcept;
    /** All channels of an output to write, numSamples long. */
    juce::dsp::AudioBlock<float> getWriteBlock() noexcept;
    /** All channels of an output with no samples, for a writer that has none due in this block. */
    juce::dsp::AudioBlock<float> getEmptyWriteBlock() noexcept { return { channels.data(), numChannels, 0 }; }

    /** Writes the source's samples into this port's channels: channel c takes
        the source's channel c modulo the source's channel count, so a mono
        source fills both channels of a stereo port. A silent or channel-less
        source gives zeros. This port must be writable (an output after its
        block began). */
    void copyFrom (const PortWithBuffer& source) noexcept;
    /** Writes one channel of the source (zeros while it is silent) into one of this port's channels. */
    void copyChannelFrom (std::size_t channel, const PortWithBuffer& source, std::size_t sourceChannel) noexcept;
    /** Adds the source's samples, channels wrapped as copyFrom does; a silent
        or channel-less source adds nothing. */
    void addFrom (const PortWithBuffer& source) noexcept;

    /** Graph side: points the port at its two channel buffers and at the two
        channels of the shared silent buffer, each `capacity` samples long. */
    void assignBuffer (float* channel0, float* channel1, float* silent0, float* silent1, std::size_t capacity) noexcept;

protected:
    /** Takes over the source's block (channel count, length, silence, channels) without copying. */
    void readInPlace (const PortWithBuffer& source) noexcept;
    /** The number of samples both this port and the source hold in this block. */
    std::size_t getCommonLength (const PortWithBuffer& source) const noexcept;

    /** Channels for this block; an input that reads its source in place points them there. */
    std::array<float*, 2> channels {};
    /** The port's own channel buffers, as the graph assigned them. */
    std::array<float*, 2> assignedChannels {};
    /** The graph's shared zeros, read while the port is silent. */
    std::array<float*, 2> silentChannels {};
    std::size_t capacity = 0;
    std::size_t numSamples = 0;
    std::size_t numChannels = 0;
    bool silent = false;
};
} // namespace tolvin
