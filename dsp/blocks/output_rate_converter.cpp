/*
 * Turns fixed-rate blocks into host-rate samples and hands out as many as the host block asks for.
 * process converts into workBlock, then deliver fills the output from the ring first and straight
 * from workBlock after that, and the surplus goes into the ring for the next call. The ring's
 * count and write position change together at the end of a delivery; a refused delivery leaves
 * both as they were.
 */
#include "dsp/blocks/output_rate_converter.h"

#include <algorithm>

namespace tolvin::dsp
{
OutputRateConverter::OutputRateConverter()
{
    setNumChannels (numChannels);
    allocateBuffers();
}

void OutputRateConverter::allocateBuffers()
{
    // Rounded up, as one input can yield this many outputs: 48000 to 96000 gives 2, so 128-sample
    // blocks get (128 + 1) × 2 + 1 = 259 places.
    const auto outputsPerInput = (outputRate + inputRate - 1) / inputRate;
    const auto capacity = static_cast<int> ((blockSize + 1) * outputsPerInput + 1);
    const auto channels = static_cast<int> (numChannels);

    workBlock.setSize (channels, capacity);
    fifo.setSize (channels, capacity);
    fifo.clear();
    fifoWritePosition = 0;
    fifoCount = 0;
}

void OutputRateConverter::reset() noexcept
{
    resetConversion();
    fifo.clear();
    fifoWritePosition = 0;
    fifoCount = 0;
}

std::uint32_t OutputRateConverter::process (const juce::dsp::ProcessContextNonReplacing<float>& context,
                                            const SincTable& table) noexcept
{
    juce::dsp::AudioBlock<float> work (workBlock);
    const auto numNew = convert (context.getInputBlock(), work, table);

    auto& output = context.getOutputBlock();
    if (deliver (numNew, output))
        return static_cast<std::uint32_t> (output.getNumSamples());

    // Silence, not the block the owner held before: a repeat of old audio
    // would be heard as a stutter.
    output.clear();
    return 0;
}

bool OutputRateConverter::deliver (std::uint32_t numNew, juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto requested = static_cast<std::uint32_t> (output.getNumSamples());
    const auto capacity = static_cast<std::uint32_t> (fifo.getNumSamples());

    // The second test subtracts after the first has passed, so the unsigned difference cannot
    // wrap.
    if (fifoCount + numNew < requested || fifoCount + numNew - requested > capacity)
        return false;

    const auto channels = std::min (output.getNumChannels(), static_cast<std::size_t> (fifo.getNumChannels()));
    // With 3 stored, 126 new and 128 requested, 3 come from the ring, 125 from workBlock, and 1 is
    // stored.
    const auto fromStore = std::min (fifoCount, requested);
    const auto fromWork = requested - fromStore;
    const auto toStore = numNew - fromWork;
    // Adding capacity first keeps the unsigned value from wrapping: with capacity 130, write
    // position 3 and 5 stored, reading runs 128, 129, 0, 1, 2.
    const auto readPosition = (fifoWritePosition + capacity - fifoCount) % capacity;
    const auto writeStart = fifoWritePosition;

    for (std::size_t c = 0; c < channels; ++c)
    {
        const auto ch = static_cast<int> (c);
        auto* out = output.getChannelPointer (c);
        const auto* stored = fifo.getReadPointer (ch);
        auto* store = fifo.getWritePointer (ch);
        const auto* work = workBlock.getReadPointer (ch);

        auto read = readPosition;
        for (std::uint32_t i = 0; i < fromStore; ++i)
        {
            out[i] = stored[read];
            read = read + 1 == capacity ? 0 : read + 1;
        }

        std::copy (work, work + fromWork, out + fromStore);

        // Writing must follow the reads, since new samples may land in places just read.
        auto write = writeStart;
        for (std::uint32_t i = 0; i < toStore; ++i)
        {
            store[write] = work[fromWork + i];
            write = write + 1 == capacity ? 0 : write + 1;
        }
    }

    fifoCount = fifoCount - fromStore + toStore;
    fifoWritePosition = (writeStart + toStore) % capacity;
    return true;
}
} // namespace tolvin::dsp
