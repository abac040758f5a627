/*
 * Computes SHA-256 digests of memory blocks and files with OpenSSL. A hasher carries one flag, ok,
 * through its steps: a failed step clears it, later updates then skip the library, and finish
 * returns nothing until a reset succeeds. The two free functions each drive a hasher of their own,
 * the file one in chunks.
 */
#include "foundation/sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace tolvin
{
namespace
{
    constexpr int fileChunkBytes = 1 << 20;

} // namespace

// Linux form of the platform hash service: OpenSSL's EVP digest. Every step
// can fail; a failed step makes the whole digest unavailable.
Sha256Hasher::Sha256Hasher() : context (EVP_MD_CTX_new())
{
    reset();
}

Sha256Hasher::~Sha256Hasher()
{
    EVP_MD_CTX_free (static_cast<EVP_MD_CTX*> (context));
}

void Sha256Hasher::reset()
{
    auto* evp = static_cast<EVP_MD_CTX*> (context);
    ok = evp != nullptr && EVP_DigestInit_ex (evp, EVP_sha256(), nullptr) == 1;
}

void Sha256Hasher::update (const void* data, std::size_t size)
{
    ok = ok && EVP_DigestUpdate (static_cast<EVP_MD_CTX*> (context), data, size) == 1;
}

std::optional<Sha256Digest> Sha256Hasher::finish()
{
    Sha256Digest digest {};
    unsigned int length = 0;
    const bool finished = ok && EVP_DigestFinal_ex (static_cast<EVP_MD_CTX*> (context), digest.data(), &length) == 1;
    // A finished context takes no more data until it is initialised again, so a further update or
    // finish fails until reset.
    ok = false;
    if (! finished || length != digest.size())
        return std::nullopt;
    return digest;
}

std::optional<Sha256Digest> sha256 (const void* data, std::size_t size)
{
    Sha256Hasher hasher;
    hasher.update (data, size);
    return hasher.finish();
}

std::optional<Sha256Digest> sha256OfFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;

    Sha256Hasher hasher;
    std::vector<char> chunk (fileChunkBytes);
    for (;;)
    {
        const int read = stream.read (chunk.data(), fileChunkBytes);
        if (read <= 0)
            break;
        hasher.update (chunk.data(), static_cast<std::size_t> (read));
    }

    // The loop ends alike at the end of the file and on a read error; the status tells them apart,
    // so a partly read file gives no digest.
    if (stream.getStatus().failed())
        return std::nullopt;

    return hasher.finish();
}
} // namespace tolvin
