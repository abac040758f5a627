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

/** A SHA-256 computed over bytes given piece by piece. Not copyable. */
class Sha256Hasher
{
public:
    Sha256Hasher();
    ~Sha256Hasher();

    /** Starts again with no bytes. */
    void reset();
    /** Adds the bytes after those given so far. */
    void update (const void* data, std::size_t size);
    /** The digest of every byte given since the start or the last reset;
        empty when a step failed. Until the next reset no digest is given again. */
    std::optional<Sha256Digest> finish();

    Sha256Hasher (const Sha256Hasher&) = delete;
    Sha256Hasher& operator= (const Sha256Hasher&) = delete;

private:
    void* context; ///< the EVP context
    bool ok = false;
};

/** The digest of the bytes; empty when no digest could be computed. */
std::optional<Sha256Digest> sha256 (const void* data, std::size_t size);

/** The digest of the file's content, read in chunks; empty when the file cannot
    be read to its end (missing, a folder, unreadable) or no digest could be computed. */
std::optional<Sha256Digest> sha256OfFile (const juce::File& file);
} // namespace tolvin
