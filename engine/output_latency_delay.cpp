/*
 * Delays an output by a fixed number of samples. One path runs the output's own block through the
 * delay lines in place; the other feeds an input through the same lines and drops the result,
 * which keeps their history current.
 */
#include "engine/output_latency_delay.h"

#include <algorithm>
#include <array>

namespace tolvin
{
namespace
{
    constexpr auto chunkLength = dsp::MultiChannelDelay::inPlaceChunkLength;
    constexpr std::array<float, chunkLength> zeros {};
} // namespace

OutputLatencyDelay::OutputLatencyDelay (AudioOutput& outputToDelay, std::size_t delayInSamples)
    : output (&outputToDelay), delay (delayInSamples)
{
    lines.setMaximumDelay (delay);
}

void OutputLatencyDelay::delayOutput() noexcept
{
    // A silent output has nothing to delay; its lines keep what they hold.
    if (output->isSilent())
        return;

    auto block = output->getWriteBlock();
    lines.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void OutputLatencyDelay::record (const PortWithBuffer* input) noexcept
{
    if (delay == 0)
        return;

    // Limits the loop to channels that both the output and the lines have.
    const auto numChannels = std::min (output->getNumChannels(), lines.channels.size());
    const auto numSamples = output->getNumSamples();

    // The delayed samples that the line hands back are of no use here.
    std::array<float, chunkLength> discarded;
    for (std::size_t c = 0; c < numChannels; ++c)
    {
        // A missing input or channel is recorded as zeros, so its line still advances with the
        // others.
        const bool fromInput = input != nullptr && c < input->getNumChannels();
        for (std::size_t start = 0; start < numSamples; start += chunkLength)
        {
            // The last chunk may be shorter: with chunks of 32, 100 samples go as 32, 32, 32 and
            // 4.
            const auto length = std::min (chunkLength, numSamples - start);
            const auto* source = fromInput ? input->getReadPointer (c) + start : zeros.data();
            dsp::MultiChannelDelay::processChannel (lines.channels[c], source, discarded.data(), length, delay);
        }
    }
}

void OutputLatencyDelay::clear() noexcept
{
    for (auto& line : lines.channels)
        line.clear();
}
} // namespace tolvin
