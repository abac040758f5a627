#pragma once

#include "audio_files/lossless_encoder.h"
#include "audio_files/lossless_reader.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tolvin::test
{
/** Channels of 32-bit samples carrying 24-bit values. */
using Samples = std::vector<std::vector<int>>;

/** The 32-bit sample of a 24-bit value. */
constexpr int sampleOf (int value) noexcept
{
    return static_cast<int> (static_cast<std::uint32_t> (value) << 8);
}

/** Full-scale 24-bit noise, the same for a seed. */
Samples makeNoise (int numChannels, int numFrames, juce::int64 seed = 1);

/** Each channel rising by `step` per frame from `from`. */
Samples makeRamp (int numChannels, int numFrames, int from = 0, int step = 1);

Samples makeSilence (int numChannels, int numFrames);

/** The whole file the encoder writes for the samples. */
juce::MemoryBlock encodeFile (const Samples& samples, double sampleRate = 48000.0,
                              std::optional<std::vector<std::uint32_t>> kinds = std::nullopt);

/** A reader over a copy of the bytes. */
std::unique_ptr<experimental::Lossless::AudioFormatReader> openLossless (const juce::MemoryBlock& file);

/** Reads frames [start, start + count) of every channel through readSamples. */
Samples readFrames (experimental::Lossless::AudioFormatReader& reader, juce::int64 start, int count);

/** The byte at an offset, unsigned. */
inline int byteAt (const juce::MemoryBlock& block, std::size_t offset)
{
    return static_cast<juce::uint8> (block[offset]);
}

/** The 32-bit big-endian number at an offset. */
std::uint32_t bigEndianAt (const juce::MemoryBlock& block, std::size_t offset);
} // namespace tolvin::test
