/*
 * Parses, reads and extends URLs through libcurl's URL handle. The parsing constructor and
 * appendQuery leave their outcome in lastResult, and getPart tests it through isValid before
 * reading, so a failed step shows up as empty text. Query parameters are split at the raw
 * separators first and decoded afterwards.
 */
#include "net/curl_url.h"

#include "net/web_settings.h"

#include <fmt/format.h>

#include <algorithm>

namespace tolvin
{
namespace
{
    struct CurlText
    {
        // Allocated by libcurl, so it must go back through curl_free, which accepts null.
        char* text = nullptr;
        ~CurlText() { curl_free (text); }
    };

    // libcurl's unescaping: "%" and two hexadecimal digits become that byte,
    // everything else stays; the text ends at its first NUL byte.
    std::string unescape (std::string_view text)
    {
        // A length of 0 would make libcurl measure the text with strlen, and a string_view need
        // not end in a NUL.
        if (text.empty())
            return {};
        CurlText decoded { curl_easy_unescape (nullptr, text.data(), static_cast<int> (text.size()), nullptr) };
        return decoded.text == nullptr ? std::string() : std::string (decoded.text);
    }

    /** A query's name or value as a form encodes it: "+" is a blank, then libcurl's unescaping. */
    std::string formDecoded (std::string_view text)
    {
        // Blanks come first, or a plus decoded from "%2B" would be lost too: "a+b%2Bc" becomes "a
        // b%2Bc", then "a b+c".
        std::string blanks (text);
        std::replace (blanks.begin(), blanks.end(), '+', ' ');
        return unescape (blanks);
    }
} // namespace

CurlUrl::CurlUrl (const char* text) : handle (curl_url())
{
    lastResult = curl_url_set (handle.get(), CURLUPART_URL, text, 0);
    if (lastResult == CURLUE_UNSUPPORTED_SCHEME)
    {
        unknownScheme = true;
        lastResult = curl_url_set (handle.get(), CURLUPART_URL, text, CURLU_NON_SUPPORT_SCHEME);
    }
}

CurlUrl::CurlUrl (const CurlUrl& other)
    : handle (other.handle != nullptr ? curl_url_dup (other.handle.get()) : nullptr), lastResult (other.lastResult),
      unknownScheme (other.unknownScheme)
{
}

CurlUrl& CurlUrl::operator= (const CurlUrl& other)
{
    // Copies first, then moves the copy in, which releases the old handle.
    if (this != &other)
        *this = CurlUrl (other);
    return *this;
}

std::string CurlUrl::getPart (CURLUPart part) const
{
    if (! isValid())
        return {};
    CurlText value;
    if (curl_url_get (handle.get(), part, &value.text, 0) != CURLUE_OK || value.text == nullptr)
        return {};
    return value.text;
}

std::string CurlUrl::getPath() const
{
    std::string path;
    if (unknownScheme)
        path.append ("/").append (getHost());
    return path.append (getPart (CURLUPART_PATH));
}

std::unordered_map<std::string, std::string> CurlUrl::getQueryParameters() const
{
    std::unordered_map<std::string, std::string> parameters;
    const std::string query = getPart (CURLUPART_QUERY);
    std::string_view rest = query;
    while (! rest.empty())
    {
        const auto end = rest.find ('&');
        const auto segment = rest.substr (0, end);
        // Without the npos case, npos + 1 would wrap to 0 and the last segment would be read for
        // ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr (end + 1);
        if (segment.empty())
            continue;
        const auto equals = segment.find ('=');
        const auto name = segment.substr (0, equals);
        const auto value = equals == std::string_view::npos ? std::string_view() : segment.substr (equals + 1);
        // Names are compared after decoding, so "a%62=1&ab=2" gives one parameter, "ab" with "1".
        parameters.try_emplace (formDecoded (name), formDecoded (value));
    }
    return parameters;
}

void CurlUrl::appendQuery (std::string_view name, std::string_view value)
{
    // When appending, libcurl leaves the first "=" unencoded, so it still separates name and
    // value.
    const auto pair = fmt::format ("{}={}", name, value);
    lastResult = curl_url_set (handle.get(), CURLUPART_QUERY, pair.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE);
}

std::string CurlUrl::toLoggableString() const
{
    if (! isValid())
        return {};
    // Works on a copy, since setting a part to null removes it from the handle.
    CurlUrl stripped (*this);
    for (const auto part :
         { CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT })
        curl_url_set (stripped.handle.get(), part, nullptr, 0);
    return stripped.toString();
}

CurlUrl makeApiUrl (std::string_view path)
{
    return CurlUrl (fmt::format ("{}{}", getWebSettings().apiBase, path));
}
} // namespace tolvin
