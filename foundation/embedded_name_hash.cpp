#include "foundation/embedded_name_hash.h"

namespace tolvin
{
namespace
{
constexpr std::uint64_t hashMultiplier = 101;
constexpr char32_t replacementCharacter = 0xFFFD;

/** Decodes the code point at index and moves index past it, staying inside
    the text: a sequence cut short or broken by a byte that is no
    continuation byte gives U+FFFD and ends where the break is. */
char32_t nextCodePoint (std::string_view text, std::size_t& index) noexcept
{
    const auto lead = static_cast<unsigned char> (text[index++]);
    if (lead < 0x80)
        return lead;

    int continuationBytes = 0;
    if ((lead & 0xE0) == 0xC0)
        continuationBytes = 1;
    else if ((lead & 0xF0) == 0xE0)
        continuationBytes = 2;
    else if ((lead & 0xF8) == 0xF0)
        continuationBytes = 3;
    else
        return replacementCharacter;

    // The lead byte's payload bits: 5, 4 or 3 of them.
    char32_t codePoint = lead & (0x3Fu >> continuationBytes);

    for (int i = 0; i < continuationBytes; ++i)
    {
        if (index >= text.size())
            return replacementCharacter;

        const auto next = static_cast<unsigned char> (text[index]);
        if ((next & 0xC0) != 0x80)
            return replacementCharacter;

        codePoint = (codePoint << 6) | (next & 0x3F);
        ++index;
    }

    return codePoint;
}

/** The "C" locale's wide lower-casing of a 16-bit unit, with the one
    separator rule of resource names. */
std::uint16_t normalise (std::uint16_t unit) noexcept
{
    if (unit >= 'A' && unit <= 'Z')
        return static_cast<std::uint16_t> (unit - 'A' + 'a');
    if (unit == '\\')
        return '/';
    return unit;
}
} // namespace

std::uint64_t hashEmbeddedName (std::string_view name) noexcept
{
    std::uint64_t hash = 0;

    for (std::size_t index = 0; index < name.size();)
        hash = hash * hashMultiplier + normalise (static_cast<std::uint16_t> (nextCodePoint (name, index)));

    return hash;
}
} // namespace tolvin
