/*
 * Collects samples in memory and turns them into a file only on destruction. Each write appends
 * equally many frames to all channels, after checking that the grown file could still be
 * addressed, so the encoder later gets channels of one length.
 */
#include "audio_files/lossless_writer.h"

#include "audio_files/lossless_encoder.h"
#include "audio_files/lossless_header.h"

#include <limits>

namespace tolvin::experimental::Lossless
{
namespace
{
    constexpr auto losslessFormatName = "Tolvin Lossless file";
} // namespace

AudioFormatWriter::AudioFormatWriter (juce::OutputStream* destination, double rate, unsigned int channels,
                                      unsigned int bits)
    : juce::AudioFormatWriter (destination, losslessFormatName, rate,
                               juce::AudioChannelSet::canonicalChannelSet (static_cast<int> (channels)), bits),
      samples (channels)
{
    usesFloatingPointData = false;
}

// Runs before the base class's destructor, which deletes the output stream, so the stream can
// still be written to here.
AudioFormatWriter::~AudioFormatWriter()
{
    std::vector<EncoderChannel> channels;
    for (auto& channel : samples)
    {
        // Only the upper 24 bits are kept.
        for (auto& sample : channel)
            sample = static_cast<int> (static_cast<std::uint32_t> (sample) & 0xffffff00u);
        channels.push_back ({ channel.data(), static_cast<std::uint32_t> (channel.size()) });
    }

    juce::MemoryBlock file;
    {
        // The inner scope ends the memory stream, which leaves the block at the size written,
        // before its bytes are passed on.
        juce::MemoryOutputStream memory (file, false);
        encode (memory, channels, { sampleRate, static_cast<int> (bitsPerSample) });
    }
    if (output != nullptr)
        output->write (file.getData(), file.getSize());
}

bool AudioFormatWriter::write (const int** samplesToWrite, int numSamples)
{
    if (numSamples < 1 || samples.empty())
        return false;
    const auto frames = static_cast<std::size_t> (numSamples);
    // Checked before anything is appended, so a refusal leaves the channels as they were. The
    // first channel's length stands for all.
    if (! canAddress (samples.front().size() + frames, numChannels))
        return false;

    bool given = samplesToWrite != nullptr;
    for (std::size_t c = 0; c < samples.size(); ++c)
    {
        auto& channel = samples[c];
        // Once a pointer is null this stays false, so pointers behind it are not looked at: {
        // left, null } fills the second channel with zeros.
        given = given && samplesToWrite[c] != nullptr;
        if (given)
            channel.insert (channel.end(), samplesToWrite[c], samplesToWrite[c] + frames);
        else
            channel.resize (channel.size() + frames, 0);
    }
    return true;
}

bool AudioFormatWriter::canAddress (std::uint64_t numFrames, unsigned int numChannels) noexcept
{
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (numFrames > limit)
        return false;
    // The last large block starts furthest out when every block before it is coded "none".
    const auto entries = getNumTableEntries (static_cast<std::uint32_t> (numFrames));
    const auto blocksBefore = entries == 0 ? 0 : std::uint64_t { entries - 1 } * (largeBlockFrames / smallBlockFrames);
    // Kind and header byte, then three bytes per sample. The 64-bit arithmetic keeps the sum from
    // wrapping before it is compared.
    const auto largestBlock = std::uint64_t { 2 } + 3u * smallBlockFrames * numChannels;
    return headerBytes + 4 * std::uint64_t { entries } + blocksBefore * largestBlock <= limit;
}
} // namespace tolvin::experimental::Lossless
