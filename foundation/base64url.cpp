/*
 * Accepts or rejects a text by its length and characters alone, without decoding it; an empty text
 * passes.
 */
#include "foundation/base64url.h"

#include <algorithm>
#include <utility>

namespace tolvin
{
namespace
{
    constexpr std::size_t groupLength = 4;
    constexpr std::size_t maxPadding = 2;

    bool isBase64UrlCharacter (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    }

    bool isBase64Url (const std::string& text)
    {
        // A lone character in the last group cannot hold a whole byte.
        if (text.size() % groupLength == 1)
            return false;

        // Padding is left out of the character check only when the length is a multiple of 4:
        // "QQ==" checks "QQ" and passes, while "QQ=" keeps its '=' and fails. At most two are
        // dropped, so "Q===" fails as well.
        auto checkedLength = text.size();
        if (text.size() % groupLength == 0)
            for (std::size_t padding = 0; padding < maxPadding && checkedLength > 0 && text[checkedLength - 1] == '=';
                 ++padding)
                --checkedLength;

        return std::all_of (text.begin(), text.begin() + static_cast<std::ptrdiff_t> (checkedLength),
                            isBase64UrlCharacter);
    }
} // namespace

Base64Url::Base64Url (std::string encoded) : text (std::move (encoded))
{
    if (! isBase64Url (text))
        throw BadFormatException();
}
} // namespace tolvin
