/*
 * Converts digests to hexadecimal text and back, two digits for each byte, with strict parsing: a
 * wrong length or one bad digit rejects the whole text.
 */
#include "foundation/sha256_hex.h"

namespace tolvin
{
juce::String toHexText (const Sha256Digest& digest)
{
    return juce::String::toHexString (digest.data(), static_cast<int> (digest.size()), 0);
}

std::optional<Sha256Digest> sha256FromHexText (std::string_view text)
{
    Sha256Digest digest {};
    if (text.size() != 2 * digest.size())
        return std::nullopt;

    for (std::size_t i = 0; i < digest.size(); ++i)
    {
        const auto high = juce::CharacterFunctions::getHexDigitValue (static_cast<unsigned char> (text[2 * i]));
        const auto low = juce::CharacterFunctions::getHexDigitValue (static_cast<unsigned char> (text[2 * i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit of a pair is the high half: "7f" gives 7 * 16 + 15 = 127.
        digest[i] = static_cast<std::uint8_t> (high * 16 + low);
    }
    return digest;
}
} // namespace tolvin
