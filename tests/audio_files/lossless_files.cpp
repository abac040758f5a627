/*
 * Generates test samples, encodes them into a memory block and reads them back for the lossless
 * tests. Samples hold one vector per channel, with 24-bit values in the upper bits of each int.
 * The encoder gets pointers into these vectors, and the reader fills vectors of the same shape, so
 * results compare directly with ==.
 */
#include "tests/audio_files/lossless_files.h"

namespace tolvin::test
{
Samples makeNoise (int numChannels, int numFrames, juce::int64 seed)
{
    juce::Random random (seed);
    Samples samples (static_cast<std::size_t> (numChannels));
    // The channels draw from one generator in turn, so they differ from each other. Values run
    // from -8388608 to 8388607.
    for (auto& channel : samples)
        for (int i = 0; i < numFrames; ++i)
            channel.push_back (sampleOf (random.nextInt (1 << 24) - (1 << 23)));
    return samples;
}

// All channels are identical. Values must stay within 24 bits, because sampleOf shifts higher bits
// out.
Samples makeRamp (int numChannels, int numFrames, int from, int step)
{
    Samples samples (static_cast<std::size_t> (numChannels));
    for (auto& channel : samples)
        for (int i = 0; i < numFrames; ++i)
            channel.push_back (sampleOf (from + step * i));
    return samples;
}

Samples makeSilence (int numChannels, int numFrames)
{
    return Samples (static_cast<std::size_t> (numChannels), std::vector<int> (static_cast<std::size_t> (numFrames)));
}

juce::MemoryBlock encodeFile (const Samples& samples, double sampleRate,
                              std::optional<std::vector<std::uint32_t>> kinds)
{
    std::vector<experimental::Lossless::EncoderChannel> channels;
    for (const auto& channel : samples)
        channels.push_back ({ channel.data(), static_cast<std::uint32_t> (channel.size()) });
    // The inner scope ends the stream before the return, which trims the block to the bytes
    // written.
    juce::MemoryBlock file;
    {
        juce::MemoryOutputStream output (file, false);
        experimental::Lossless::encode (output, channels, { sampleRate, 24 }, std::move (kinds));
    }
    return file;
}

std::unique_ptr<experimental::Lossless::AudioFormatReader> openLossless (const juce::MemoryBlock& file)
{
    // The stream keeps its own copy, so the block may go away before the reader, which takes over
    // the stream.
    return std::make_unique<experimental::Lossless::AudioFormatReader> (new juce::MemoryInputStream (file, true));
}

Samples readFrames (experimental::Lossless::AudioFormatReader& reader, juce::int64 start, int count)
{
    // Buffers start at zero.
    Samples samples (reader.numChannels, std::vector<int> (static_cast<std::size_t> (count)));
    std::vector<int*> pointers;
    for (auto& channel : samples)
        pointers.push_back (channel.data());
    reader.readSamples (pointers.data(), static_cast<int> (pointers.size()), 0, start, count);
    return samples;
}

// The four bytes from the offset must lie inside the block; this is not checked.
std::uint32_t bigEndianAt (const juce::MemoryBlock& block, std::size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}
} // namespace tolvin::test
