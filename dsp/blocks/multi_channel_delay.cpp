/*
 * Delays each channel through its own ring buffer, which fills downwards: writeIndex marks the
 * newest sample, and higher indices hold older ones, wrapping at the end. A block's output takes
 * old samples from the ring first, then the block's own early input, and only after that is the
 * ring updated. process works in place with a delay equal to the ring's full size, so the length
 * given to setMaximumDelay is the delay it applies.
 */
#include "dsp/blocks/multi_channel_delay.h"

#include <algorithm>
#include <array>

namespace tolvin::dsp
{
namespace
{
    using ChannelState = MultiChannelDelay::ChannelState;

    void processSeparate (ChannelState& state, const float* input, float* output, std::size_t numSamples,
                          std::size_t delay) noexcept
    {
        auto& buffer = state.buffer;
        const auto capacity = buffer.size();
        jassert (delay <= capacity);

        // The samples from before this block, newest last: the one `delay` samples
        // back sits `delay - 1` places after the newest.
        const auto fromState = std::min (numSamples, delay);
        if (capacity != 0 && fromState != 0)
        {
            // After samples a, b, c enter a cleared ring of 4, c sits at 1, a at 3, and writeIndex
            // is 1. A delay of 3 then starts at (1 + 3 - 1) % 4 = 3, which is a, and steps down to
            // b. The capacity test above keeps the modulo from dividing by zero.
            auto index = (state.writeIndex + delay - 1) % capacity;
            for (std::size_t j = 0; j < fromState; ++j)
            {
                output[j] = buffer[index];
                index = index == 0 ? capacity - 1 : index - 1;
            }
        }

        // Five samples at delay 2 take input 0 to 2 as output 2 to 4.
        if (numSamples > delay)
            std::copy (input, input + (numSamples - delay), output + delay);

        // Store the newest samples oldest first, each one place below the last.
        const auto toStore = std::min (capacity, numSamples);
        const auto* next = input + (numSamples - toStore);
        for (auto remaining = toStore; remaining > 0;)
        {
            // Index 0 wraps to the end just before a write: from writeIndex 1, two samples go to
            // place 0 and then to capacity - 1.
            if (state.writeIndex == 0)
                state.writeIndex = static_cast<std::uint32_t> (capacity);

            const auto count = std::min (static_cast<std::size_t> (state.writeIndex), remaining);
            std::reverse_copy (next, next + count,
                               buffer.begin() + static_cast<std::ptrdiff_t> (state.writeIndex - count));
            next += count;
            remaining -= count;
            state.writeIndex -= static_cast<std::uint32_t> (count);
        }
    }
} // namespace

void MultiChannelDelay::ChannelState::resize (std::size_t capacity)
{
    buffer.assign (capacity, 0.0f);
    writeIndex = 0;
}

void MultiChannelDelay::ChannelState::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void MultiChannelDelay::processChannel (ChannelState& state, const float* input, float* output, std::size_t numSamples,
                                        std::size_t delay) noexcept
{
    if (input != output)
    {
        processSeparate (state, input, output, numSamples, delay);
        return;
    }

    // In place, writing the output would destroy input that the ring has yet to store, so each
    // chunk is read from a copy. The ring carries the delay across chunks.
    std::array<float, inPlaceChunkLength> scratch;
    for (std::size_t start = 0; start < numSamples; start += inPlaceChunkLength)
    {
        const auto length = std::min (inPlaceChunkLength, numSamples - start);
        std::copy (output + start, output + start + length, scratch.begin());
        processSeparate (state, scratch.data(), output + start, length, delay);
    }
}

void MultiChannelDelay::setMaximumDelay (std::size_t length)
{
    // A channel already of this size keeps its history; a resized one starts silent.
    for (auto& channel : channels)
        if (channel.buffer.size() != length)
            channel.resize (length);
}

void MultiChannelDelay::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    jassert (block.getNumChannels() <= channels.size());
    const auto numChannels = std::min (block.getNumChannels(), channels.size());

    // A channel without a line is already its own output: a replacing context
    // reads and writes the same memory.
    for (std::size_t c = 0; c < numChannels; ++c)
        if (auto& line = channels[c]; ! line.buffer.empty())
            processChannel (line, block.getChannelPointer (c), block.getChannelPointer (c), block.getNumSamples(),
                            line.buffer.size());
}
} // namespace tolvin::dsp
