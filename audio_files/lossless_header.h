#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <variant>

namespace tolvin::experimental::Lossless
{
/** Bytes of a file's header; the offset table starts right after it. */
constexpr int headerBytes = 20;

/** The fields of a file's header, all checked but the length and the rate. */
struct Header
{
    int numChannels = 0;
    int bitsPerSample = 24;
    std::uint32_t length = 0;
    std::uint32_t sampleRate = 0;
};

/** Reads the header from the stream's position and checks it step by step;
    the message of the first check that fails ("unknown file type",
    "unsupported file type", "unknown version", "unsupported version",
    "incomplete header", "unexpected number of channels", "unexpected bit
    depth", "unexpected large block size", "unexpected small block size"). */
std::variant<Header, juce::String> readHeader (juce::InputStream& input);

/** Writes the 20 header bytes: the magic, version 2, the fields, the block sizes. */
void writeHeader (juce::OutputStream& output, const Header& header);

/** Entries of the offset table for a length: one per started large block. */
constexpr std::uint32_t getNumTableEntries (std::uint32_t length) noexcept
{
    return length == 0 ? 0 : ((length - 1) >> 12) + 1;
}
} // namespace tolvin::experimental::Lossless
