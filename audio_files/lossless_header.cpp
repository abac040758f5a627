/*
 * Turns the 20 bytes at the start of a file into a Header and back, so the two functions must keep
 * the same field order and widths. Before each group of bytes the reader asks whether enough are
 * left, and the first check that fails ends it with its message. On success the stream stands
 * right behind the header, on the offset table.
 */
#include "audio_files/lossless_header.h"

#include "audio_files/lossless_block_codec.h"

namespace tolvin::experimental::Lossless
{
namespace
{
    constexpr char magic[] = { 'Z', 'L', 'o', 'Q' };
    constexpr int version = 2;
    /** Bytes of the header after the magic and the version. */
    constexpr int fieldBytes = headerBytes - 6;

    juce::int64 remaining (juce::InputStream& input)
    {
        return input.getTotalLength() - input.getPosition();
    }
} // namespace

std::variant<Header, juce::String> readHeader (juce::InputStream& input)
{
    // A stream of unknown length reports a negative total, from which no remaining count can be
    // worked out.
    if (input.getTotalLength() < 0 || remaining (input) < 4)
        return juce::String ("unknown file type");
    // Read as one little-endian word, so only these bytes in this case pattern match.
    if (static_cast<juce::uint32> (input.readInt()) != juce::ByteOrder::littleEndianInt (magic))
        return juce::String ("unsupported file type");
    if (remaining (input) < 2)
        return juce::String ("unknown version");
    if (input.readShortBigEndian() != version)
        return juce::String ("unsupported version");
    if (remaining (input) < fieldBytes)
        return juce::String ("incomplete header");

    Header header;
    header.numChannels = static_cast<juce::uint8> (input.readByte());
    if (header.numChannels != 1 && header.numChannels != 2)
        return juce::String ("unexpected number of channels");
    // Stored as whole bytes per sample, so a stored 3 gives 24.
    header.bitsPerSample = static_cast<juce::uint8> (input.readByte()) * 8;
    if (header.bitsPerSample != 24)
        return juce::String ("unexpected bit depth");
    // The cast keeps lengths of 2^31 frames and more positive.
    header.length = static_cast<std::uint32_t> (input.readIntBigEndian());
    header.sampleRate = static_cast<std::uint32_t> (input.readIntBigEndian());
    // Stored in units of 256 frames: 4096 frames stand in the file as 16.
    if (static_cast<juce::uint16> (input.readShortBigEndian()) * 256 != largeBlockFrames)
        return juce::String ("unexpected large block size");
    if (static_cast<juce::uint16> (input.readShortBigEndian()) != smallBlockFrames)
        return juce::String ("unexpected small block size");
    return header;
}

void writeHeader (juce::OutputStream& output, const Header& header)
{
    // The array has no terminating zero, so its size is exactly the four bytes.
    output.write (magic, sizeof (magic));
    output.writeShortBigEndian (version);
    output.writeByte (static_cast<char> (header.numChannels));
    output.writeByte (static_cast<char> (header.bitsPerSample / 8));
    output.writeIntBigEndian (static_cast<int> (header.length));
    output.writeIntBigEndian (static_cast<int> (header.sampleRate));
    output.writeShortBigEndian (largeBlockFrames / 256);
    output.writeShortBigEndian (smallBlockFrames);
}
} // namespace tolvin::experimental::Lossless
