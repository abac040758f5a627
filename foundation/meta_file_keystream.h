#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace tolvin
{
/** The fixed constants of the meta file format's scrambling.

    Scrambling only keeps content from being read at a glance: it is
    obfuscation, not protection, and none of these values is a secret. Every
    meta file ever written depends on them, so they must never change. */
namespace metaFileScrambling
{
/** XORed into a file's seed to give the keystream's starting state; fits in
    the 48 bits of juce::Random's state. */
constexpr std::int64_t keyConstant = 0x9C3E5A71D24B;

/** The seed's bits 0 to 13 hold the number of padding bytes. */
constexpr std::uint32_t paddingMask = 0x3FFF;

/** The seed's bits 14 to 23, plus periodMinimum, give the keystream period. */
constexpr int periodShift = 14;
constexpr std::uint32_t periodMask = 0x3FF;
constexpr int periodMinimum = 1024;

/** Each keystream byte is the generator's next integer below this bound. */
constexpr int keystreamBound = 256;

/** The writer keeps the padding below this many bytes. */
constexpr int paddingBound = 256;

/** Every byte of the stored file name and comment is XORed with this byte;
    version-1 files scramble their payload with it too. */
constexpr std::uint8_t textByte = 0xA7;
} // namespace metaFileScrambling

/** What a meta file's 32-bit seed stands for. A seed of zero marks a header
    that is stored plain. */
struct MetaFileSeed
{
    /** The keystream's starting state. */
    std::int64_t key = 0;
    /** Bytes after which the keystream starts over from the key. */
    int period = metaFileScrambling::periodMinimum;
    /** Random bytes the writer put after the payload (counted from version 3). */
    int padding = 0;

    /** Derives the three values from a seed as stored in a file. */
    static MetaFileSeed fromSeed (std::uint32_t seed) noexcept;
};

/** The scrambling keystream: juce::Random seeded with the key gives one byte
    per step and restarts from the key every period bytes, so the byte at
    offset i from the origin depends on i modulo the period only. */
class MetaFileKeystream
{
public:
    explicit MetaFileKeystream (const MetaFileSeed& seed) noexcept;

    /** XORs the bytes in place with the next keystream bytes, in order. */
    void apply (void* data, std::size_t size) noexcept;

    /** Re-synchronises so that the next byte is the one at this offset from
        the origin; costs up to one period of generator steps. */
    void seek (std::int64_t offset) noexcept;

private:
    juce::Random generator;
    std::int64_t key;
    int period;
    int counter = 0;
};
} // namespace tolvin
