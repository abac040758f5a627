/*
 * Checks the lengths and counts a WAV or AIFF stream states about itself before a reader acts on
 * them. The entry function recognises the container, hands the area after its 12-byte header to a
 * walk over the chunks, and puts the stream back where it was. The walk tests each chunk against
 * the stream's real size and looks deeper into WAV "adtl" lists and AIFF marker and comment
 * chunks.
 */
#include "audio_files/audio_file_chunk_check.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    // The first letter lands in the lowest byte, which is how readInt, being little-endian,
    // delivers four identifier bytes. Identifiers are therefore read with readInt in AIFF too,
    // where only the numbers are big-endian. "RIFF" gives 0x46464952.
    constexpr juce::uint32 tag (const char (&name)[5]) noexcept
    {
        return juce::uint32 (juce::uint8 (name[0])) | juce::uint32 (juce::uint8 (name[1])) << 8
               | juce::uint32 (juce::uint8 (name[2])) << 16 | juce::uint32 (juce::uint8 (name[3])) << 24;
    }

    /** The smallest entry of an AIFF marker (identifier, offset, an empty
        padded name) or comment (time stamp, marker, text length). */
    constexpr juce::int64 smallestAiffEntry = 8;

    /** Whether the sub-chunks of a WAV "adtl" list, from the stream's position,
        each lie inside the list, labels and notes long enough for their
        identifier. */
    bool associatedDataFits (juce::InputStream& stream, juce::int64 listEnd)
    {
        while (stream.getPosition() + 8 <= listEnd)
        {
            const auto type = static_cast<juce::uint32> (stream.readInt());
            const auto length = static_cast<juce::int64> (static_cast<juce::uint32> (stream.readInt()));
            const auto start = stream.getPosition();
            if (length > listEnd - start || ((type == tag ("labl") || type == tag ("note")) && length < 4))
                return false;
            stream.setPosition (start + length + (length & 1));
        }
        return true;
    }

    /** Walks the chunks from the stream's position to the container's end. */
    bool chunksFit (juce::InputStream& stream, bool bigEndian, juce::int64 end)
    {
        const auto total = stream.getTotalLength();
        // The container may state a larger size than the stream has, so the walk stops at
        // whichever end comes first.
        end = std::min (end, total);
        while (stream.getPosition() + 8 <= end)
        {
            const auto type = static_cast<juce::uint32> (stream.readInt());
            // Going through the unsigned type keeps a length of 0xFFFFFFFF at 4294967295; as a
            // signed -1 it would pass the comparison below.
            const auto length = static_cast<juce::int64> (
                static_cast<juce::uint32> (bigEndian ? stream.readIntBigEndian() : stream.readInt()));
            const auto start = stream.getPosition();
            const bool isSampleData = type == tag ("data") || type == tag ("SSND");
            if (! isSampleData && length > total - start)
                return false;
            if (! bigEndian && type == tag ("LIST") && length >= 4
                && static_cast<juce::uint32> (stream.readInt()) == tag ("adtl")
                && ! associatedDataFits (stream, start + length))
                return false;
            if (bigEndian && (type == tag ("MARK") || type == tag ("COMT")))
            {
                const auto count = static_cast<juce::uint16> (stream.readShortBigEndian());
                // A count of 3 needs at least 2 + 3 * 8 = 26 bytes, so a chunk of 20 is refused.
                if (2 + count * smallestAiffEntry > length)
                    return false;
            }
            // Chunks start on even positions.
            const auto next = start + length + (length & 1);
            if (isSampleData && next > end)
                return true;
            // An absolute position, so it does not matter how far the checks above have read into
            // the chunk. A chunk of 5 bytes starting at 100 is followed by one at 106.
            stream.setPosition (next);
        }
        return true;
    }
} // namespace

bool metadataChunksFitTheStream (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    if (stream.getTotalLength() - start < 12)
        return true;
    const auto container = static_cast<juce::uint32> (stream.readInt());
    bool fits = true;
    if (container == tag ("RIFF"))
    {
        const auto length = static_cast<juce::uint32> (stream.readInt());
        if (static_cast<juce::uint32> (stream.readInt()) == tag ("WAVE"))
            fits = chunksFit (stream, false, start + 8 + length);
    }
    else if (container == tag ("FORM"))
    {
        const auto length = static_cast<juce::uint32> (stream.readIntBigEndian());
        const auto form = static_cast<juce::uint32> (stream.readInt());
        if (form == tag ("AIFF") || form == tag ("AIFC"))
            fits = chunksFit (stream, true, start + 8 + length);
    }
    stream.setPosition (start);
    return fits;
}
} // namespace tolvin
