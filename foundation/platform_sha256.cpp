#include "foundation/sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace tolvin
{
namespace
{
    constexpr int fileChunkBytes = 1 << 20;

    // Linux form of the platform hash service: OpenSSL's EVP digest. Every step
    // can fail; a failed step makes the whole digest unavailable.
    class Sha256Hasher
    {
    public:
        Sha256Hasher() : ok (context != nullptr && EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) == 1) {}

        void update (const void* data, std::size_t size)
        {
            ok = ok && EVP_DigestUpdate (context.get(), data, size) == 1;
        }

        std::optional<Sha256Digest> finish()
        {
            Sha256Digest digest {};
            unsigned int length = 0;
            if (! ok || EVP_DigestFinal_ex (context.get(), digest.data(), &length) != 1 || length != digest.size())
                return std::nullopt;
            return digest;
        }

    private:
        std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context { EVP_MD_CTX_new(), &EVP_MD_CTX_free };
        bool ok;
    };
} // namespace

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

    if (stream.getStatus().failed())
        return std::nullopt;

    return hasher.finish();
}
} // namespace tolvin
