/*
 * Walks the chunks of a memory-mapped WAV file and gives a reason for refusal at the first chunk
 * that breaks a limit. Files without a RIFF or RF64 "WAVE" start are let through unexamined.
 */
#include "foundation/wav_header_check.h"

#include "foundation/regular_file_mapping.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tolvin
{
namespace
{
    constexpr std::size_t chunkHeaderBytes = 8;
    constexpr std::size_t shortestFormatBytes = 16;
    // In an RF64 file the ds64 chunk holds the real size of a chunk marked so.
    constexpr std::uint32_t sizeInDs64 = 0xffffffff;

    // Starts at the last byte, the most significant: the bytes 44 AC give 0xAC, then 0xAC44, which
    // is 44100. At most four bytes fit the result.
    std::uint32_t littleEndian (const unsigned char* bytes, int count)
    {
        std::uint32_t value = 0;
        for (int i = count; --i >= 0;)
            value = (value << 8) | bytes[i];
        return value;
    }
} // namespace

std::optional<juce::String> audioFileRefusal (const juce::File& file)
{
    const auto mapping = RegularFileMapping::open (file);
    if (mapping == nullptr)
        return juce::String ("not a readable regular file");

    const auto* bytes = static_cast<const unsigned char*> (mapping->getData());
    const auto size = mapping->getSize();
    // The size test comes first, so that a short file is not read past its end.
    const bool isRf64 = size >= 12 && std::memcmp (bytes, "RF64", 4) == 0;
    if (size < 12 || (std::memcmp (bytes, "RIFF", 4) != 0 && ! isRf64) || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return std::nullopt;

    for (std::size_t position = 12; position + chunkHeaderBytes <= size;)
    {
        const auto name = std::string (reinterpret_cast<const char*> (bytes + position), 4);
        const auto claimed = littleEndian (bytes + position + 4, 4);
        const auto body = position + chunkHeaderBytes;
        // The walk stops here because the next chunk's position can't be told from this size
        // field.
        if (isRf64 && claimed == sizeInDs64)
            break;
        // The loop condition keeps body within size, so the subtraction can't wrap. With size 100
        // and body 44, a claim of 56 passes and 57 is refused.
        if (claimed > size - body)
            return "the chunk '" + juce::String (name) + "' claims " + juce::String (claimed)
                   + " bytes, more than the file holds";
        if (name == "fmt ")
        {
            if (claimed < shortestFormatBytes)
                return juce::String ("the format chunk is too short");
            // The channel count is the second 16-bit field; the length test above keeps it inside
            // the chunk.
            const auto channels = static_cast<int> (littleEndian (bytes + body + 2, 2));
            if (channels < 1 || channels > maxAudioFileChannels)
                return juce::String (channels) + " channels, where an audio file may have 1 to "
                       + juce::String (maxAudioFileChannels);
        }
        // Chunks are padded to an even length: a body at 20 with 5 bytes leads to 26. Each step
        // advances by at least the header, so the loop ends.
        position = body + claimed + (claimed & 1u);
    }
    return std::nullopt;
}
} // namespace tolvin
