#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tolvin
{
/** A SHA-256 digest (FIPS 180-4). */
using Sha256Digest = std::array<std::uint8_t, 32>;

/** The digest of the bytes; empty when no digest could be computed. */
std::optional<Sha256Digest> sha256 (const void* data, std::size_t size);

/** The digest of the file's content, read in chunks; empty when the file cannot
    be read to its end (missing, a folder, unreadable) or no digest could be computed. */
std::optional<Sha256Digest> sha256OfFile (const juce::File& file);
} // namespace tolvin
