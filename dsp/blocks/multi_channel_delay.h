#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvin::dsp
{
/** Fixed delays of whole samples, one delay line per channel. The caller
    owns one ChannelState per channel and runs processChannel on each. */
class MultiChannelDelay
{
public:
    /** The delay line of one channel. Between blocks, buffer[(writeIndex + i)
        mod capacity] holds the input sample that came i + 1 samples before
        the next block (zeros for times before the last clear): the newest at
        writeIndex, older ones at higher indices, wrapping at the end. */
    struct ChannelState
    {
        /** Sets the capacity (allocating), fills the line with zeros and rewinds it. */
        void resize (std::size_t capacity);
        /** Fills the line with zeros and rewinds it; the capacity stays. */
        void clear() noexcept;

        std::vector<float> buffer;
        std::uint32_t writeIndex = 0;
    };

    /** The largest in-place chunk: in-place processing copies each chunk's
        input to a scratch area of this many floats on the stack. */
    static constexpr std::size_t inPlaceChunkLength = 128;

    /** Writes numSamples output samples equal to the input delayed by delay
        samples, taking the earlier ones from the state, and records the newest
        input in the state. The state's capacity must be at least delay. Input
        and output may be the same memory (not partly overlapping memory).
        Allocation-free. */
    static void processChannel (ChannelState& state, const float* input, float* output, std::size_t numSamples,
                                std::size_t delay) noexcept;
};
} // namespace tolvin::dsp
