#pragma once

#include "foundation/unique_function.h"
#include "net/curl_url.h"
#include "net/network_errors.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace tolvin
{
/** One HTTP request: the caller fills the fields and hands it to an HttpContext,
    which consumes it. Move-only. */
struct HttpRequest
{
    /** The request method; 5 has no name and no method text (libcurl then sends a POST). */
    enum class Method : std::int32_t
    {
        Get = 0,
        Head = 1, ///< libcurl's no-body mode: only the header is fetched
        Post = 2,
        Put = 3, ///< a non-empty body is uploaded
        Delete = 4,
        Options = 6
    };

    /** Takes each piece of response body: the bytes, the offset of this
        response's body in the whole resource (the Content-Range start, else
        resumeFrom, else 0) and the bytes accepted so far. Returns the bytes it
        accepted; anything but the piece's length aborts the transfer with
        libcurl's write error. Runs on the thread that carries the transfer out. */
    using DataCallback = UniqueFunction<std::uint64_t (const char* data, std::size_t size, std::int64_t offset,
                                                       std::int64_t acceptedSoFar)>;

    /** The method and target; every other field starts at its default. */
    HttpRequest (Method requestMethod, const CurlUrl& target) : url (target), method (requestMethod) {}

    HttpRequest (HttpRequest&&) noexcept = default;
    HttpRequest& operator= (HttpRequest&&) noexcept = default;
    HttpRequest (const HttpRequest&) = delete;
    HttpRequest& operator= (const HttpRequest&) = delete;

    /** Sets the raw body and its content type together. */
    void setBody (std::string bodyBytes, std::string bodyContentType);

    /** The body as sent: with form fields, each as escaped name, "=", escaped
        value and "&" (the last one too) in the map's order, libcurl's escaping
        keeping only letters, digits and "-._~"; otherwise `body`. */
    std::string formBody() const;

    /** The content type sent: the form type with form fields, else `contentType`
        when `body` is not empty, else none (empty). */
    std::string sentContentType() const;

    CurlUrl url;
    /** When not empty, the body is these fields, form-encoded, whatever the method. */
    std::unordered_map<std::string, std::string> formFields;
    /** The raw body, used when formFields is empty. */
    std::string body;
    /** The raw body's type, sent only when formFields is empty and body is not. */
    std::string contentType;
    /** When set, the response body goes here piece by piece and the reply's body stays empty. */
    DataCallback onData;
    /** When present, sent as "Range: bytes={}-" (also for 0), and the offset given to onData. */
    std::optional<std::int64_t> resumeFrom;
    /** Seconds below 30 bytes per second after which the transfer is aborted. */
    std::int32_t lowSpeedTime = 15;
    Method method;
    /** When false a redirect answer is the reply, its target in the reply's url. */
    bool followRedirects = true;
    /** Attach the bearer token stored for the URL's host, if any. */
    bool useBearerToken = true;
};

/** The one reply to a request. */
struct HttpReply
{
    /** 100-nanosecond ticks since 1970-01-01 UTC. */
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    using TimePoint = std::chrono::time_point<std::chrono::system_clock, Ticks>;

    /** No response code arrived. */
    static constexpr std::int32_t noStatus = 9999;

    /** The modification time of libcurl's file time in seconds, where -1 (no
        time known) gives one second before 1970. */
    static TimePoint timeFromCurlSeconds (std::int64_t seconds) noexcept
    {
        return TimePoint (Ticks (seconds * 10'000'000));
    }

    /** The failure by the outcome rule, or no error: a non-zero error, else a
        status of 400 or more as {status, HttpStatusCodeCategory}; a redirect
        is a success. */
    std::error_code outcome() const noexcept;

    /** True when this is the reply of a cancelled request. */
    bool isCancelled() const noexcept { return error == makeCancelledError(); }

    /** The redirect target of a redirect that was not followed; empty otherwise. */
    CurlUrl url;
    /** {libcurl result, NetworkErrorCategory}, or the cancellation code. */
    std::error_code error;
    std::int32_t status = noStatus;
    /** As libcurl reports it; empty when none. */
    std::string contentType;
    /** The download length libcurl reports; -1 when the response gave none. */
    std::int64_t contentLength = -1;
    TimePoint lastModified = timeFromCurlSeconds (-1);
    /** The received body; empty when the request had onData. */
    std::string body;
};

/** The reply of a cancelled request: the cancellation code, status 9999, nothing else. */
HttpReply makeCancelledReply();

/** Every HTTP(S) exchange of the program goes through this interface. */
class HttpContext
{
public:
    using ReplyCallback = UniqueFunction<void (HttpReply)>;

    virtual ~HttpContext() = default;

    /** Queues the request and returns at once; the callback is called exactly
        once on the HTTP thread with the reply. A stop requested on the token
        after this call and before the reply cancels the request (a token
        already stopped does not). An empty callback drops the request with a
        critical line on "cloud". Any thread. */
    virtual void send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop = {}) = 0;

    /** Carries the request out on the calling thread and returns its reply;
        cannot be cancelled. */
    virtual HttpReply sendSync (HttpRequest&& request) = 0;

    /** Stores the token for the URL's host: later requests to that host with
        useBearerToken carry "Authorization: Bearer" and the token. Replaces an
        earlier token of the host; tokens are never removed. Any thread. */
    virtual void setBearerToken (std::string_view url, std::string_view token) = 0;

    /** As send, but the callback runs on the message thread; what it throws is
        logged ("Http completion") and goes no further. An empty callback posts
        nothing. */
    void sendWithCallback (HttpRequest&& request, ReplyCallback callback, std::stop_token stop = {});

protected:
    /** For send: true when the callback is set; otherwise logs "Request was
        made with no callback: {}" with the request's URL (no query) and the
        request is to be dropped. */
    static bool checkCallback (const HttpRequest& request, const ReplyCallback& callback);
};
} // namespace tolvin
