#pragma once

#include "engine/audio_processor_node.h"

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tolvin::test
{
/** Stands in for the audio graph around the nodes and ports of a test: it
    owns the sample memory (a buffer of its own for every port, filled with
    stalePattern so that samples nobody wrote show up, and one shared silent
    buffer), offers source outputs that the test writes block by block, and
    drives nodes and ports in the graph's order. */
class TestGraph
{
public:
    /** What a fresh buffer holds before anyone writes it. */
    static constexpr float stalePattern = 1234.5f;

    explicit TestGraph (std::size_t maxBlockSize = 64) : blockSize (maxBlockSize), zeros (2 * maxBlockSize, 0.0f) {}

    /** Gives the port a fresh two-channel buffer. */
    void assignBuffer (PortWithBuffer& port)
    {
        auto& memory = buffers.emplace_back (2 * blockSize, stalePattern);
        port.assignBuffer (memory.data(), memory.data() + blockSize, zeros.data(), zeros.data() + blockSize, blockSize);
    }

    /** Gives every audio port of the node a fresh buffer. */
    void assignBuffers (AudioProcessorNode& node)
    {
        node.forEachAudioPort ([this] (PortWithBuffer& port) { assignBuffer (port); });
    }

    /** An output outside any node, with a buffer; the test writes it after beginBlock. */
    AudioOutput& addSource (ChannelLayout layout)
    {
        auto& source = *sources.emplace_back (std::make_unique<AudioOutput> ("source", layout));
        assignBuffer (source);
        return source;
    }

    /** Prepares the sources, then the node as its graph would, for blocks of
        up to maxBlockSize samples (at most the buffers' size; all of it when 0). */
    void prepare (AudioProcessorNode& node, double sampleRate = 48000.0, std::size_t maxBlockSize = 0)
    {
        prepareSources (sampleRate);
        node.prepareWithPorts (sampleRate, static_cast<int> (maxBlockSize == 0 ? blockSize : maxBlockSize), 0);
    }

    /** Updates the sources' channels (their layouts may have changed). */
    void prepareSources (double sampleRate = 48000.0)
    {
        for (auto& source : sources)
            source->updateChannels (sampleRate, static_cast<int> (blockSize));
    }

    /** Begins a block of that length on every source and returns its context. */
    BlockContext beginBlock (int numSamples)
    {
        const BlockContext context { numSamples };
        for (auto& source : sources)
            source->beginBlock (context);
        return context;
    }

    /** Writes samples into a channel of an output, from its first sample. */
    static void write (PortWithBuffer& port, std::size_t channel, std::initializer_list<float> samples)
    {
        std::copy (samples.begin(), samples.end(), port.getWritePointer (channel));
    }

    /** Fills the port's block with one value in every channel. */
    static void fill (PortWithBuffer& port, float value)
    {
        for (std::size_t c = 0; c < port.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (port.getWritePointer (c), value, port.getNumSamples());
    }

    /** The block's samples of one channel as a reader sees them (zeros while silent). */
    static std::vector<float> read (const PortWithBuffer& port, std::size_t channel)
    {
        const auto* samples = port.getReadPointer (channel);
        return { samples, samples + port.getNumSamples() };
    }

    /** Fills every port buffer with stalePattern again, so that samples a
        node leaves unwritten in the next block show up. */
    void refillStalePattern()
    {
        for (auto& memory : buffers)
            std::fill (memory.begin(), memory.end(), stalePattern);
    }

    /** The shared silent buffer; nodes must leave it zero. */
    const std::vector<float>& getZeros() const noexcept { return zeros; }

private:
    std::size_t blockSize;
    std::vector<float> zeros;
    std::deque<std::vector<float>> buffers;
    std::vector<std::unique_ptr<AudioOutput>> sources;
};
} // namespace tolvin::test
