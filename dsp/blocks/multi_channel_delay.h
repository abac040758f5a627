#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvin::dsp
{
/** A fixed delay of whole samples for up to two channels, one delay line
    each; processChannel runs one line, for callers that keep lines of their
    own. */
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

    /** Sizes each line to the delay that process applies (allocating). A line
        that already has this length keeps its past; another is cleared to
        zeros and rewound. */
    void setMaximumDelay (std::size_t length);

    /** Delays each channel of the block (at most two) by its line's length; a
        channel whose line is empty passes unchanged. Allocation-free. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** The lines of the first and the second channel. */
    std::array<ChannelState, 2> channels;
};
} // namespace tolvin::dsp
