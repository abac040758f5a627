/*
 * Decides which byte strings may serve as names and puts the refused ones in the log in readable
 * form. A name passes when it holds no NUL and a single forward scan finds only well-formed UTF-8.
 * The check on a Lua value copies the string, applies that test and logs only on refusal, so
 * callers need just skip the name.
 */
#include "scripting/lua_names.h"

#include "foundation/logging.h"

#include <string>

namespace tolvin
{
namespace
{
    // Well-formed UTF-8 as RFC 3629 defines it: shortest forms only, no
    // surrogates, nothing above U+10FFFF.
    bool isWellFormedUtf8 (std::string_view text) noexcept
    {
        const auto byteAt = [&] (size_t i) { return static_cast<unsigned char> (text[i]); };
        size_t i = 0;
        while (i < text.size())
        {
            const auto lead = byteAt (i);
            int extra = 0;
            // Narrowed below for four leads, which shuts out overlong forms, surrogates and values
            // above U+10FFFF: after 0xED the limit is 0x9F, so ED A0 80 (U+D800) fails at its
            // second byte.
            unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
            if (lead < 0x80)
                extra = 0;
            else if (lead >= 0xC2 && lead <= 0xDF)
                extra = 1;
            else if (lead >= 0xE0 && lead <= 0xEF)
            {
                extra = 2;
                low = lead == 0xE0 ? 0xA0 : 0x80;
                high = lead == 0xED ? 0x9F : 0xBF;
            }
            else if (lead >= 0xF0 && lead <= 0xF4)
            {
                extra = 3;
                low = lead == 0xF0 ? 0x90 : 0x80;
                high = lead == 0xF4 ? 0x8F : 0xBF;
            }
            else
                return false;

            // Keeps byteAt inside the view when a sequence is cut short: for E2 82 at the end, 1
            // byte remains but 2 are needed. The subtraction can't wrap, since i < size.
            if (text.size() - i - 1 < static_cast<size_t> (extra))
                return false;
            for (int k = 1; k <= extra; ++k)
            {
                const auto byte = byteAt (i + static_cast<size_t> (k));
                if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
                    return false;
            }
            i += static_cast<size_t> (extra) + 1;
        }
        return true;
    }

    std::string visibleName (std::string_view name)
    {
        std::string shown;
        for (const auto c : name)
        {
            // Unsigned, as a plain char may be negative for bytes from 0x80 up and would miss the
            // upper range test.
            const auto byte = static_cast<unsigned char> (c);
            if (byte == 0)
                shown += "\\0";
            else if (byte < 0x20 || byte >= 0x7F)
                shown += fmt::format ("\\x{:02X}", byte);
            else
                shown += c;
        }
        return shown;
    }
} // namespace

bool isUsableName (std::string_view name) noexcept
{
    return name.find ('\0') == std::string_view::npos && isWellFormedUtf8 (name);
}

void logUnusableName (const char* kind, std::string_view name)
{
    // A name with both faults is reported for its NUL.
    if (name.find ('\0') != std::string_view::npos)
        luaError ("{} can't have a name with a NUL character: '{}'.", kind, visibleName (name));
    else
        luaError ("{} can't have a name that is not valid UTF-8: '{}'.", kind, visibleName (name));
}

bool isUnusableLuaName (const lua::Object& value, const char* kind)
{
    // Values that aren't strings count as not unusable and go unlogged; callers must still handle
    // them.
    if (! value.is<std::string_view>())
        return false;
    const auto name = value.as<std::string>();
    if (isUsableName (name))
        return false;
    logUnusableName (kind, name);
    return true;
}
} // namespace tolvin
