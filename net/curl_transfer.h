#pragma once

#include "net/http_context.h"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tolvin
{
/** One request carried out by a libcurl easy handle, configured on the thread
    that made it and afterwards used only by the one thread that runs it. It
    keeps what libcurl points into (URL text, body, header list) for its whole
    life. Not copyable or movable: libcurl holds its address. */
class CurlTransfer
{
public:
    /** What a transfer takes from its context besides the request. */
    struct Settings
    {
        std::string userAgent;    ///< sent unless empty
        std::string bearerToken;  ///< sent as the bearer credential unless empty
        std::size_t maxBodyBytes; ///< a longer body collected in memory fails with the write error
    };

    /** Configures the easy handle from the request, which is consumed. */
    CurlTransfer (HttpRequest&& request, HttpContext::ReplyCallback callback, const Settings& settings);
    ~CurlTransfer();

    CurlTransfer (const CurlTransfer&) = delete;
    CurlTransfer& operator= (const CurlTransfer&) = delete;

    CURL* handle() const noexcept { return easy.get(); }

    /** Calls the action on the thread that requests stop on the token, once,
        if the token has a stop state; at once when stop was already requested.
        Call before the transfer runs. */
    void cancelOnStop (std::stop_token stop, UniqueFunction<void()> action);

    /** Completes the transfer with what libcurl gathered and its result code. */
    void finish (CURLcode result);

    /** Hands the reply to the callback; what the callback throws is logged
        ("Http completion") and goes no further. */
    void complete (HttpReply reply);

private:
    struct EasyDeleter
    {
        void operator() (CURL* handle) const noexcept { curl_easy_cleanup (handle); }
    };
    struct HeaderListDeleter
    {
        void operator() (curl_slist* list) const noexcept { curl_slist_free_all (list); }
    };

    void appendHeader (const std::string& line);

    static std::size_t onWrite (char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader (char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead (char* buffer, std::size_t size, std::size_t count, void* self);
    static int onDebug (CURL* handle, curl_infotype type, char* data, std::size_t size, void* self);

    std::unique_ptr<CURL, EasyDeleter> easy;
    CurlUrl url;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    /** The offset given to onData: resumeFrom, then the start of a Content-Range,
        or 0 for a 200 answer, which holds the whole resource. */
    std::int64_t rangeStart = 0;
    /** Bytes accepted by onData, collected into receivedBody, or uploaded. */
    std::int64_t transferred = 0;
    std::string urlText;
    std::string bodyText;
    std::string receivedBody;
    std::size_t maxBodyBytes;
    HttpContext::ReplyCallback replyCallback;
    HttpRequest::DataCallback onData;
    std::optional<std::stop_callback<UniqueFunction<void()>>> stopCallback;
};
} // namespace tolvin
