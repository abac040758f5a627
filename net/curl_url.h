#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvin
{
/** A parsed URL held in a libcurl URL handle: request targets, redirect
    targets and the program's own "app.tolvin://" addresses. Parsing never
    throws; a text that does not parse gives a URL that is not valid, whose
    parts are all empty. */
class CurlUrl
{
public:
    /** The empty URL: no handle, not valid. */
    CurlUrl() noexcept = default;

    /** Parses the text as a full URL; a scheme libcurl does not support (such
        as "app.tolvin") is parsed again in the mode that accepts it. */
    explicit CurlUrl (const char* text);
    explicit CurlUrl (const std::string& text) : CurlUrl (text.c_str()) {}

    CurlUrl (const CurlUrl& other);
    CurlUrl& operator= (const CurlUrl& other);
    CurlUrl (CurlUrl&& other) noexcept = default;
    CurlUrl& operator= (CurlUrl&& other) noexcept = default;
    ~CurlUrl() = default;

    /** True when there is a handle and the last parse or change succeeded. */
    bool isValid() const noexcept { return handle != nullptr && lastResult == CURLUE_OK; }

    /** libcurl's result of the last parse or change (CURLUE_OK is success). */
    CURLUcode getLastResult() const noexcept { return lastResult; }

    /** True when the scheme is one libcurl does not support. */
    bool hasUnknownScheme() const noexcept { return unknownScheme; }

    /** A part as libcurl stores it (percent-encoding kept); empty when the URL
        is not valid or has no such part. */
    std::string getPart (CURLUPart part) const;

    /** The full text; empty when not valid. */
    std::string toString() const { return getPart (CURLUPART_URL); }

    std::string getHost() const { return getPart (CURLUPART_HOST); }

    /** The path; for an unknown scheme "/" and the host come first, so that
        "app.tolvin://oidc/cb" has the path "/oidc/cb". */
    std::string getPath() const;

    /** The query's parameters, names and values decoded as a form encodes
        them ("+" and "%20" are blanks, "%2B" a plus), the way appendQuery
        writes them; the first occurrence of a name wins. */
    std::unordered_map<std::string, std::string> getQueryParameters() const;

    /** Appends "name=value" to the query, percent-encoded by libcurl (a blank
        becomes "+"). A failed append leaves the URL not valid. */
    void appendQuery (std::string_view name, std::string_view value);

    /** The text without user name, password, query and fragment: what a log
        line may show of the URL, since a query can carry codes, tokens and
        presigned addresses. Empty when not valid. */
    std::string toLoggableString() const;

    /** Equal when the full texts are equal (so two URLs that are not valid are equal). */
    bool operator== (const CurlUrl& other) const { return toString() == other.toString(); }

private:
    struct HandleDeleter
    {
        void operator() (CURLU* url) const noexcept { curl_url_cleanup (url); }
    };

    std::unique_ptr<CURLU, HandleDeleter> handle;
    CURLUcode lastResult = CURLUE_OK;
    bool unknownScheme = false;
};

/** The web-API URL of a path: the API base of the web settings followed by the
    path, so "/status" gives ".../api/v1/status". */
CurlUrl makeApiUrl (std::string_view path);
} // namespace tolvin
