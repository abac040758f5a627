#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <span>

namespace tolvin::experimental::Lossless
{
/** Frames of one small block, of every channel. */
constexpr int smallBlockFrames = 256;
/** Frames of one large block, which the offset table addresses. */
constexpr int largeBlockFrames = 4096;
/** Channels a file holds at most. */
constexpr int maxChannels = 2;
/** The largest payload of any coding: "none" in stereo. */
constexpr int maxPayloadBytes = 3 * smallBlockFrames * maxChannels;

/** The block codings; a block's kind byte holds the number. */
enum class BlockKind : std::uint8_t
{
    none = 0,
    constant = 1,
    delta = 2,
    diff = 3,
    diff2 = 4
};

/** Number of block codings; kind bytes from this on name none. */
constexpr int numBlockKinds = 5;

/** Where one channel of a block is decoded to: at least 256 frames, except for
    "constant", which fills as many frames as there are. */
struct DecodeTarget
{
    int* samples = nullptr;
    int numFrames = smallBlockFrames;
};

/** One block coding. Samples are 32-bit integers carrying the 24-bit value in
    their upper 24 bits; the channels given are the file's, one or two. */
struct BlockCodec
{
    std::uint32_t id;
    /** Writes the payload of 256 frames of every channel and gives the header
        byte, or writes nothing and gives nothing when the coding cannot hold
        these frames. */
    std::optional<std::uint8_t> (*encode) (juce::OutputStream& output, std::span<const int* const> channels);
    /** Reads exactly one payload and writes every channel's target; false, with
        nothing written, when the stream ends inside the payload. */
    bool (*decode) (std::span<const DecodeTarget> targets, std::uint8_t header, juce::InputStream& input);
    /** The payload's size in bytes for the number of channels and header byte. */
    int (*payloadSize) (int numChannels, std::uint8_t header);
    /** A text for diagnostics: "n/a", or the error bits of both channels. */
    juce::String (*describe) (std::uint8_t header);
    juce::String name;
};

/** The descriptor of a kind below numBlockKinds; one table for the process,
    built on first use from any thread. */
const BlockCodec& getBlockCodec (std::uint32_t kind);

/** The error bits of a channel, 1 to 16, from a block's header byte. */
constexpr int getErrorBits (std::uint8_t header, int channel) noexcept
{
    return (channel == 0 ? (header & 15) : (header >> 4)) + 1;
}

/** Packs b-bit fields (b from 1 to 16) least significant bit first, as a
    residual stream: ceil (n · b / 8) bytes. */
void writeResiduals (juce::OutputStream& output, std::span<const std::int32_t> residuals, int bits);

/** The value of a b-bit two's-complement field. */
constexpr std::int32_t signExtend (std::uint32_t field, int bits) noexcept
{
    const auto sign = std::uint32_t { 1 } << (bits - 1);
    const auto mask = (std::uint32_t { 1 } << bits) - 1;
    return static_cast<std::int32_t> ((field & mask) ^ sign) - static_cast<std::int32_t> (sign);
}
} // namespace tolvin::experimental::Lossless
