/*
 * Splits libcurl's verbose text into lines and strips what the log must not hold. Each line is
 * trimmed first and then takes one of two ways: a credential header keeps its name and colon,
 * another line loses its queries. No state passes from one line to the next.
 */
#include "net/loggable_curl_text.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>

namespace tolvin
{
namespace
{
    constexpr std::array<std::string_view, 4> credentialHeaders { "authorization", "proxy-authorization", "cookie",
                                                                  "set-cookie" };

    bool isTrailingJunk (char c)
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    // Header names match in any letter case, whatever the locale.
    bool equalsNoCase (std::string_view a, std::string_view b)
    {
        // The views need not end in a null character, so the equal sizes bound the comparison and
        // also keep a mere prefix from matching.
        return a.size() == b.size() && curl_strnequal (a.data(), b.data(), a.size()) != 0;
    }

    bool namesCredentialHeader (std::string_view line)
    {
        const auto colon = line.find (':');
        if (colon == std::string_view::npos)
            return false;
        const auto name = line.substr (0, colon);
        return std::any_of (credentialHeaders.begin(), credentialHeaders.end(),
                            [name] (std::string_view header) { return equalsNoCase (name, header); });
    }

    std::string withoutQueries (std::string_view line)
    {
        std::string kept;
        kept.reserve (line.size());
        bool inQuery = false;
        // "GET /a?code=1 HTTP/1.1" becomes "GET /a HTTP/1.1": the question mark starts the
        // skipping, and the blank that ends it is kept.
        for (const char c : line)
        {
            if (c == '?')
                inQuery = true;
            else if (c == ' ' || c == '\t' || c == '\'' || c == '"')
                inQuery = false;
            if (! inQuery)
                kept += c;
        }
        return kept;
    }

    std::string loggableLine (std::string_view line)
    {
        if (namesCredentialHeader (line))
            return std::string (line.substr (0, line.find (':') + 1));
        return withoutQueries (line);
    }
} // namespace

std::vector<std::string> loggableCurlLines (std::string_view text)
{
    std::vector<std::string> lines;
    while (! text.empty())
    {
        const auto end = text.find ('\n');
        auto line = text.substr (0, end);
        // Without the test for npos, end + 1 would wrap to 0 and the last line would be read again
        // forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);
        while (! line.empty() && isTrailingJunk (line.back()))
            line.remove_suffix (1);
        if (! line.empty())
            lines.push_back (loggableLine (line));
    }
    return lines;
}
} // namespace tolvin
