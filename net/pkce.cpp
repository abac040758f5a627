#include "net/pkce.h"

#include "foundation/base64url.h"
#include "foundation/sha256.h"

#include <juce_core/juce_core.h>
#include <openssl/rand.h>

#include <array>
#include <utility>

namespace tolvin
{
namespace
{
    // The largest multiple of the alphabet's size that a byte can hold: bytes
    // at or above it are drawn again, so that no character comes up more often.
    constexpr unsigned acceptedByteLimit = 256 / pkceAlphabet.size() * pkceAlphabet.size();
} // namespace

std::optional<std::string> makePkceText()
{
    std::string text;
    text.reserve (pkceTextLength);
    std::array<unsigned char, 2 * pkceTextLength> bytes {};
    while (text.size() < pkceTextLength)
    {
        if (RAND_bytes (bytes.data(), static_cast<int> (bytes.size())) != 1)
            return std::nullopt;
        for (const auto byte : bytes)
            if (byte < acceptedByteLimit && text.size() < pkceTextLength)
                text.push_back (pkceAlphabet[byte % pkceAlphabet.size()]);
    }
    return text;
}

std::optional<std::string> makeCodeChallenge (std::string_view verifier)
{
    const auto digest = sha256 (verifier.data(), verifier.size());
    if (! digest)
        return std::nullopt;
    auto text = juce::Base64::toBase64 (digest->data(), digest->size()).trimCharactersAtEnd ("=").toStdString();
    for (auto& c : text)
        c = c == '+' ? '-' : (c == '/' ? '_' : c);
    return Base64Url (std::move (text)).getText();
}
} // namespace tolvin
