#pragma once

#include "audio_files/lossless_block_codec.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace tolvin::experimental::Lossless
{
/** For each kind, how many blocks were coded with each header byte. */
struct EncodeStatistics
{
    std::array<std::map<std::uint8_t, int>, numBlockKinds> blocks;
};

enum class EncodeError
{
    /** The encoded data is larger than the table's 32-bit offsets address. */
    tooLarge = 0,
    /** No kind of the list could code a block. */
    noCodec = 1
};

/** One channel of the samples to encode. */
struct EncoderChannel
{
    const int* samples = nullptr;
    std::uint32_t numFrames = 0;
};

struct EncoderSettings
{
    double sampleRate = 0.0;
    int bitsPerSample = 24;
};

/** Writes a whole file of one or two channels (the length is channel 0's)
    to the output: header, offset table, and each block in the kind of the
    list (default: all five in id order) that gives the fewest bytes, ties
    going to the earlier kind. The output is flushed on every way out. */
std::variant<EncodeStatistics, EncodeError> encode (juce::OutputStream& output,
                                                    std::span<const EncoderChannel> channels,
                                                    const EncoderSettings& settings,
                                                    std::optional<std::vector<std::uint32_t>> kinds = std::nullopt);
} // namespace tolvin::experimental::Lossless
