/*
 * Serves sample requests from a stream of coded blocks. A request is cut into up to three parts:
 * the rest of a block it starts inside, the blocks it covers whole, and the beginning of a last
 * one. The outer parts are decoded into scratch and copied, the middle ones go straight to the
 * destination. nextBlockStart links one request to the next: while it matches the stream's
 * position, a read that starts there goes on without the table.
 */
#include "audio_files/lossless_reader.h"

#include "audio_files/lossless_header.h"

#include <algorithm>

namespace tolvin::experimental::Lossless
{
namespace
{
    constexpr int inputBufferBytes = 16384;
} // namespace

// The buffered stream does not own the source; the base class deletes it, after this class's
// members are gone.
AudioFormatReader::AudioFormatReader (juce::InputStream* source)
    : juce::AudioFormatReader (source, "zloq"), buffered (source, inputBufferBytes, false)
{
    usesFloatingPointData = false;
    const auto header = readHeader (buffered);
    if (const auto* message = std::get_if<juce::String> (&header))
    {
        // The base class's length and channel count stay zero, so there is nothing to decode.
        error = *message;
        return;
    }
    const auto& fields = std::get<Header> (header);
    numChannels = static_cast<unsigned int> (fields.numChannels);
    bitsPerSample = static_cast<unsigned int> (fields.bitsPerSample);
    lengthInSamples = fields.length;
    sampleRate = fields.sampleRate;
    // The header has just been consumed, so this is the table's first entry, from which
    // seekToBlock counts.
    tableStart = buffered.getPosition();
}

AudioFormatReader::~AudioFormatReader() = default;

bool AudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    const auto start = startSampleInFile;
    const auto end = start + numSamples;
    // The stream is not touched here, so nextBlockStart stays true.
    if (start >= lengthInSamples)
    {
        writeZeros (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
        return true;
    }

    const auto numCopied = std::min (numDestChannels, static_cast<int> (numChannels));
    auto pos = startOffsetInDestBuffer;
    const auto copyFromScratch = [&] (int from, int count)
    {
        for (int c = 0; c < numCopied; ++c)
            if (destChannels[c] != nullptr)
                std::copy_n (scratch[static_cast<std::size_t> (c)].data() + from, count, destChannels[c] + pos);
        // Advances even when a channel is missing, since pos counts frames of the request.
        pos += count;
    };
    // Whatever the stream cannot give reads as zeros, and the next read seeks.
    const auto fail = [&]
    {
        nextBlockStart.reset();
        writeZeros (destChannels, numDestChannels, pos, startOffsetInDestBuffer + numSamples - pos);
        return false;
    };

    auto blockStart = start;
    // An empty nextBlockStart also differs from start, so the first read and one after a failure
    // go through the table.
    if (nextBlockStart != start)
    {
        // The table knows only large blocks, so the walk begins at the one holding start. With
        // large blocks of 4096 and small ones of 256 frames, frame 5000 seeks to 4096, skips three
        // blocks to 4864 and copies from frame 136 of the next.
        blockStart = start / largeBlockFrames * largeBlockFrames;
        if (! seekToBlock (blockStart))
            return fail();
        for (; blockStart + smallBlockFrames <= start; blockStart += smallBlockFrames)
            if (! skipBlock())
                return fail();
        if (start > blockStart)
        {
            if (! decodeIntoScratch (blockStart))
                return fail();
            const auto from = static_cast<int> (start - blockStart);
            // A short request can end inside this same block; then neither part below runs.
            copyFromScratch (from, std::min (smallBlockFrames - from, numSamples));
            blockStart += smallBlockFrames;
        }
    }
    // The stream now stands in front of this block, whichever way it got here.
    nextBlockStart = blockStart;

    for (; blockStart + smallBlockFrames <= end; blockStart += smallBlockFrames)
    {
        if (blockStart >= lengthInSamples)
        {
            writeZeros (destChannels, numDestChannels, pos, static_cast<int> (end - blockStart));
            return true;
        }
        // A channel left null here is decoded into scratch by decodeBlock.
        std::array<int*, maxChannels> targets {};
        for (int c = 0; c < numCopied; ++c)
            if (destChannels[c] != nullptr)
                targets[static_cast<std::size_t> (c)] = destChannels[c] + pos;
        // pos moves on only after success, so fail() also clears what a broken block has already
        // written to the destination.
        if (! decodeBlock (blockStart, targets))
            return fail();
        ++counters.directDecodes;
        pos += smallBlockFrames;
        nextBlockStart = blockStart + smallBlockFrames;
    }

    if (blockStart < end)
    {
        // The stream will end up behind this block while the following request starts inside it,
        // so the position is of no use and that request must seek.
        nextBlockStart.reset();
        const auto count = static_cast<int> (end - blockStart);
        if (blockStart >= lengthInSamples)
            writeZeros (destChannels, numDestChannels, pos, count);
        else if (! decodeIntoScratch (blockStart))
            return fail();
        else
            copyFromScratch (0, count);
    }
    return true;
}

bool AudioFormatReader::seekToBlock (juce::int64 blockStart)
{
    ++counters.tableReads;
    // Entries are four bytes each: with large blocks of 4096 frames, frame 8192 has entry 2, 8
    // bytes into the table.
    buffered.setPosition (tableStart + 4 * (blockStart / largeBlockFrames));
    juce::uint8 entry[4];
    if (buffered.read (entry, 4) != 4)
        return false;
    const auto offset = static_cast<juce::int64> (juce::ByteOrder::bigEndianInt (entry));
    if (offset >= buffered.getTotalLength())
        return false;
    return buffered.setPosition (offset);
}

bool AudioFormatReader::skipBlock()
{
    // The kind is checked before it selects a codec. The header byte alone gives the payload size,
    // so no payload is read.
    juce::uint8 kindAndHeader[2];
    if (buffered.read (kindAndHeader, 2) != 2 || kindAndHeader[0] >= numBlockKinds)
        return false;
    const auto size = getBlockCodec (kindAndHeader[0]).payloadSize (static_cast<int> (numChannels), kindAndHeader[1]);
    const auto next = buffered.getPosition() + size;
    // Ending exactly at the stream's end is allowed, as the last block does.
    if (next > buffered.getTotalLength())
        return false;
    ++counters.skippedBlocks;
    return buffered.setPosition (next);
}

bool AudioFormatReader::decodeBlock (juce::int64 blockStart, std::array<int*, maxChannels> targets)
{
    juce::uint8 kindAndHeader[2];
    if (buffered.read (kindAndHeader, 2) != 2 || kindAndHeader[0] >= numBlockKinds)
        return false;
    std::array<DecodeTarget, maxChannels> decodeTargets;
    // The codec gets a place to write for each channel of the file, wanted or not, because their
    // samples share one payload.
    for (std::size_t c = 0; c < maxChannels; ++c)
        decodeTargets[c].samples = targets[c] != nullptr ? targets[c] : scratch[c].data();
    const auto channels = std::span (decodeTargets).first (numChannels);
    if (! getBlockCodec (kindAndHeader[0]).decode (channels, kindAndHeader[1], buffered))
        return false;
    // The encoder pads the last block with zeros; a file that says otherwise still reads zeros there.
    if (const auto inside = lengthInSamples - blockStart; inside < smallBlockFrames)
        for (const auto& target : channels)
            std::fill (target.samples + inside, target.samples + smallBlockFrames, 0);
    return true;
}

bool AudioFormatReader::decodeIntoScratch (juce::int64 blockStart)
{
    ++counters.scratchDecodes;
    // Empty targets send all channels to scratch.
    return decodeBlock (blockStart, {});
}

void AudioFormatReader::writeZeros (int* const* destChannels, int numDestChannels, int from, int count) const
{
    if (count <= 0)
        return;
    // Only the file's channels, as the decoders write them.
    for (int c = 0; c < std::min (numDestChannels, static_cast<int> (numChannels)); ++c)
        if (destChannels[c] != nullptr)
            std::fill_n (destChannels[c] + from, count, 0);
}
} // namespace tolvin::experimental::Lossless
