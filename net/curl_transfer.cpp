/*
 * Carries out one HTTP request on a libcurl easy handle and turns the outcome into an HttpReply.
 * The constructor sets the options and ties the static callbacks to this object. During the
 * transfer, onHeader tracks where in the resource the body starts, onWrite gathers the body or
 * hands its pieces to onData, and onRead feeds an upload. finish then collects the results and
 * passes them through complete to the reply callback. The callbacks share their counters without a
 * lock, relying on libcurl to call them one at a time for a handle.
 */
#include "net/curl_transfer.h"

#include "foundation/logging.h"
#include "net/call_guarded.h"
#include "net/loggable_curl_text.h"

#include <fmt/format.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

namespace tolvin
{
namespace
{
    // Only these schemes are spoken, also when a redirect names another.
    constexpr const char* allowedProtocols = "http,https";
    constexpr long maxRedirects = 10;
    constexpr long connectTimeoutSeconds = 20;
    // The low-speed abort: fewer bytes than this per second for the request's lowSpeedTime.
    constexpr long lowSpeedLimitBytesPerSecond = 30;

    const std::string& osInfoHeader()
    {
        static const std::string header = "X-Os-Info: " + juce::SystemStats::getOperatingSystemName().toStdString();
        return header;
    }

    template <typename Value>
    void setOption (CURL* handle, CURLoption option, Value value)
    {
        // curl_easy_setopt takes its value as a variadic argument and cannot convert it. Numbers
        // must therefore arrive here as long or curl_off_t, whichever the option expects, hence
        // the 1L literals and the casts at the callers.
        curl_easy_setopt (handle, option, value);
    }

    // Header names and the range unit match in any letter case, whatever the locale.
    bool startsWithNoCase (std::string_view text, std::string_view prefix)
    {
        // The length is compared first because a string_view need not end in a zero, and
        // curl_strnequal could read past a shorter text.
        return text.size() >= prefix.size() && curl_strnequal (text.data(), prefix.data(), prefix.size()) != 0;
    }

    std::string_view skipBlanks (std::string_view text)
    {
        while (! text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix (1);
        return text;
    }

    // The first byte's offset of a "Content-Range: bytes N-M/T" line, in any
    // letter case (HTTP/2 delivers header names in lower case).
    std::optional<std::int64_t> contentRangeStart (std::string_view line)
    {
        constexpr std::string_view name = "content-range:";
        constexpr std::string_view unit = "bytes";
        if (! startsWithNoCase (line, name))
            return std::nullopt;
        line = skipBlanks (line.substr (name.size()));
        if (! startsWithNoCase (line, unit))
            return std::nullopt;
        line = skipBlanks (line.substr (unit.size()));
        std::int64_t start = 0;
        const auto [end, error] = std::from_chars (line.data(), line.data() + line.size(), start);
        if (error != std::errc() || end == line.data() + line.size() || *end != '-')
            return std::nullopt;
        return start;
    }

    // True for the status line of a whole-resource answer ("HTTP/1.1 200 OK"),
    // whose body starts at the resource's first byte whatever Range asked.
    bool isWholeResourceStatus (std::string_view line)
    {
        if (! startsWithNoCase (line, "HTTP/"))
            return false;
        const auto blank = line.find (' ');
        // The blank after 200 is part of the match. A partial answer, "HTTP/1.1 206 Partial
        // Content", gives false, and its Content-Range line supplies the start instead.
        return blank != std::string_view::npos && skipBlanks (line.substr (blank)).substr (0, 4) == "200 ";
    }

    void logDebugLines (std::string_view prefix, std::string_view text)
    {
        for (const auto& line : loggableCurlLines (text))
            log (LoggerId::cloud, logTrace, "{}{}", prefix, line);
    }

    HttpReply::TimePoint lastModifiedOf (CURL* handle)
    {
        // libcurl also reports -1 when the server sent no usable time, so timeFromCurlSeconds
        // receives that value too. The current time stands in only when the query itself fails.
        curl_off_t seconds = -1;
        if (curl_easy_getinfo (handle, CURLINFO_FILETIME_T, &seconds) != CURLE_OK)
            return std::chrono::time_point_cast<HttpReply::Ticks> (std::chrono::system_clock::now());
        return HttpReply::timeFromCurlSeconds (seconds);
    }
} // namespace

CurlTransfer::CurlTransfer (HttpRequest&& request, HttpContext::ReplyCallback callback, const Settings& settings)
    : easy (curl_easy_init()), url (request.url), urlText (request.url.toString()), bodyText (request.formBody()),
      maxBodyBytes (settings.maxBodyBytes), replyCallback (std::move (callback)), onData (std::move (request.onData))
{
    CURL* const handle = easy.get();
    // libcurl keeps this raw pointer, as it does for the callback data below, so the object must
    // stay at its address while the handle is in use.
    setOption (handle, CURLOPT_PRIVATE, this);
    setOption (handle, CURLOPT_URL, urlText.c_str());
    setOption (handle, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    setOption (handle, CURLOPT_WRITEDATA, this);
    setOption (handle, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    setOption (handle, CURLOPT_HEADERDATA, this);
    // Transfers run on threads of their own: no signals for the resolver's time-outs.
    setOption (handle, CURLOPT_NOSIGNAL, 1L);

    setOption (handle, CURLOPT_PROTOCOLS_STR, allowedProtocols);
    setOption (handle, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols);
    setOption (handle, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    // The peer is always checked, whatever libcurl's defaults may become.
    setOption (handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 asks that the certificate match the host name, which the peer check alone does
    // not cover.
    setOption (handle, CURLOPT_SSL_VERIFYHOST, 2L);

    if (request.followRedirects)
    {
        setOption (handle, CURLOPT_FOLLOWLOCATION, 1L);
        setOption (handle, CURLOPT_MAXREDIRS, maxRedirects);
        // Keeps libcurl from turning a POST into a GET, and so dropping its body, when a redirect
        // answers 301, 302 or 303.
        setOption (handle, CURLOPT_POSTREDIR, static_cast<long> (CURL_REDIR_POST_ALL));
    }
    else
    {
        setOption (handle, CURLOPT_FOLLOWLOCATION, 0L);
    }

    if (request.useBearerToken && ! settings.bearerToken.empty())
    {
        // libcurl copies string options such as this one, so settings need not outlive the
        // constructor.
        setOption (handle, CURLOPT_XOAUTH2_BEARER, settings.bearerToken.c_str());
        setOption (handle, CURLOPT_HTTPAUTH, static_cast<long> (CURLAUTH_BEARER));
    }

    // The debug function is called only while verbose mode is on; without that function, libcurl
    // would print the same text to stderr.
    setOption (handle, CURLOPT_VERBOSE, 1L);
    setOption (handle, CURLOPT_DEBUGFUNCTION, &CurlTransfer::onDebug);
    setOption (handle, CURLOPT_DEBUGDATA, this);

    // The time is in seconds, and 0 turns the low-speed abort off.
    setOption (handle, CURLOPT_LOW_SPEED_TIME, static_cast<long> (request.lowSpeedTime));
    setOption (handle, CURLOPT_LOW_SPEED_LIMIT, lowSpeedLimitBytesPerSecond);

    // CURLOPT_CUSTOMREQUEST changes only the method's name, not how libcurl handles the transfer.
    // HEAD needs CURLOPT_NOBODY instead, or libcurl would wait for a body that never comes.
    switch (request.method)
    {
        case HttpRequest::Method::Get: setOption (handle, CURLOPT_CUSTOMREQUEST, "GET"); break;
        case HttpRequest::Method::Head: setOption (handle, CURLOPT_NOBODY, 1L); break;
        case HttpRequest::Method::Post: setOption (handle, CURLOPT_CUSTOMREQUEST, "POST"); break;
        case HttpRequest::Method::Put: setOption (handle, CURLOPT_CUSTOMREQUEST, "PUT"); break;
        case HttpRequest::Method::Delete: setOption (handle, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
        case HttpRequest::Method::Options: setOption (handle, CURLOPT_CUSTOMREQUEST, "OPTIONS"); break;
    }

    setOption (handle, CURLOPT_FILETIME, 1L);

    if (request.resumeFrom.has_value())
    {
        // Holds the requested offset until onHeader learns where the answer really starts. A
        // resumeFrom of 500 sends "Range: bytes=500-", which asks for the rest of the resource
        // from that byte.
        rangeStart = *request.resumeFrom;
        appendHeader (fmt::format ("Range: bytes={}-", *request.resumeFrom));
    }

    // A PUT with a body is streamed through onRead, its size announced beforehand. A PUT without
    // one takes the other branch, like the remaining methods.
    if (request.method == HttpRequest::Method::Put && ! bodyText.empty())
    {
        setOption (handle, CURLOPT_UPLOAD, 1L);
        setOption (handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t> (bodyText.size()));
        setOption (handle, CURLOPT_READFUNCTION, &CurlTransfer::onRead);
        setOption (handle, CURLOPT_READDATA, this);
    }
    else
    {
        // With the size given, a body holding zero bytes goes out whole.
        setOption (handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (bodyText.size()));
        // Unlike other string options, this text is not copied by libcurl. It points into
        // bodyText, which must stay unchanged until the transfer is over.
        setOption (handle, CURLOPT_POSTFIELDS, bodyText.c_str());
    }

    // Without a type of its own, an empty header keeps libcurl from adding its
    // form type to every body it is handed, even an empty one.
    const auto type = request.sentContentType();
    appendHeader (type.empty() ? std::string ("Content-Type:") : "Content-Type: " + type);

    if (! settings.userAgent.empty())
        setOption (handle, CURLOPT_USERAGENT, settings.userAgent.c_str());

    appendHeader (osInfoHeader());
    // Set after the last appendHeader, since libcurl keeps only the pointer to the list's head,
    // and that pointer is null until the first header is added. The list must live as long as the
    // transfer.
    setOption (handle, CURLOPT_HTTPHEADER, headers.get());
}

CurlTransfer::~CurlTransfer() = default;

void CurlTransfer::appendHeader (const std::string& line)
{
    // curl_slist_append copies the text, and on failure leaves the list as it was.
    if (auto* extended = curl_slist_append (headers.get(), line.c_str()))
    {
        // For a list that is not empty, curl_slist_append returns the same head. Ownership is
        // released first because reset alone would free the list it has just been given.
        headers.release();
        headers.reset (extended);
    }
}

void CurlTransfer::cancelOnStop (std::stop_token stop, UniqueFunction<void()> action)
{
    // A token that can never be stopped needs no callback. If the stop was already requested, the
    // action runs inside this call, so whatever it uses must be ready by then.
    if (stop.stop_possible())
        stopCallback.emplace (std::move (stop), std::move (action));
}

void CurlTransfer::finish (CURLcode result)
{
    CURL* const handle = easy.get();
    HttpReply reply;
    // Moves the gathered body out, so finish is meant to be called once, after the transfer has
    // ended. With an onData callback the body is empty here, because onWrite never filled it.
    reply.body = std::move (receivedBody);

    const char* type = nullptr;
    if (curl_easy_getinfo (handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
        reply.contentType = type;

    long status = 0;
    curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports 0 when no answer arrived, for example after a failed connection; noStatus
    // stands for that case.
    reply.status = status != 0 ? static_cast<std::int32_t> (status) : HttpReply::noStatus;

    // CURLE_OK is 0, so a completed transfer converts to false. An HTTP status such as 404 is no
    // error here, since CURLOPT_FAILONERROR is not set; callers must look at status as well.
    reply.error = { static_cast<int> (result), networkErrorCategory() };

    // Stays -1 when the server announced no length.
    curl_off_t length = -1;
    curl_easy_getinfo (handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    reply.contentLength = length;

    reply.lastModified = lastModifiedOf (handle);

    const char* redirect = nullptr;
    // libcurl fills this in when an answer names a redirect that it did not follow, so after
    // followed redirects the reply's url is normally left as it was.
    if (curl_easy_getinfo (handle, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr
        && *redirect != '\0')
        reply.url = CurlUrl (redirect);

    complete (std::move (reply));
}

void CurlTransfer::complete (HttpReply reply)
{
    // An exception from the reply callback is logged and stops here, so it cannot reach the code
    // that drives the transfer.
    callGuarded ("Http completion", [&] { replyCallback (std::move (reply)); });
}

std::size_t CurlTransfer::onWrite (char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<CurlTransfer*> (self);
    const auto length = size * count;

    if (! transfer.onData)
    {
        // Anything but the piece's length makes libcurl fail with its write error.
        if (length > transfer.maxBodyBytes - transfer.receivedBody.size())
            return 0;
        transfer.receivedBody.append (data, length);
        transfer.transferred += static_cast<std::int64_t> (length);
        return length;
    }

    std::uint64_t accepted = 0;
    // onData gets the start of the range and the count so far separately; with a start of 500 and
    // 200 bytes taken, the piece belongs at offset 700. The guard is needed because an exception
    // must not pass through libcurl's C code.
    const bool returned = callGuarded (
        "Http write", [&] { accepted = transfer.onData (data, length, transfer.rangeStart, transfer.transferred); });
    if (! returned)
        return length;
    transfer.transferred += static_cast<std::int64_t> (accepted);
    // A callback that takes fewer bytes than offered ends the transfer with libcurl's write error:
    // 300 of 1000 adds 300 to transferred, then stops.
    return static_cast<std::size_t> (accepted);
}

std::size_t CurlTransfer::onHeader (char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<CurlTransfer*> (self);
    const auto length = size * count;
    // The announced Content-Length is never trusted as an allocation size.
    if (const auto start = contentRangeStart ({ data, length }))
        transfer.rangeStart = *start;
    else if (isWholeResourceStatus ({ data, length }))
        transfer.rangeStart = 0;
    return length;
}

std::size_t CurlTransfer::onRead (char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<CurlTransfer*> (self);
    const auto sent = static_cast<std::size_t> (transfer.transferred);
    // transferred serves as the read position in bodyText. For 10 bytes and a buffer of 8, the
    // calls return 8, 2 and then 0, which tells libcurl that the body has ended.
    const auto length = std::min (size * count, transfer.bodyText.size() - sent);
    std::memcpy (buffer, transfer.bodyText.data() + sent, length);
    transfer.transferred += static_cast<std::int64_t> (length);
    return length;
}

int CurlTransfer::onDebug (CURL*, curl_infotype type, char* data, std::size_t size, void*)
{
    // Tested first, so that no text is split into lines when trace output is off. libcurl expects
    // 0 from this callback in any case.
    if (! getCloudLogger().should_log (spdlog::level::trace))
        return 0;

    // Bodies and TLS data never reach the log; headers and texts only as loggableCurlLines leaves them.
    const std::string_view text (data, size);
    switch (type)
    {
        case CURLINFO_TEXT: logDebugLines ("", text); break;
        case CURLINFO_HEADER_IN: logDebugLines ("< ", text); break;
        case CURLINFO_HEADER_OUT: logDebugLines ("> ", text); break;
        case CURLINFO_DATA_IN: log (LoggerId::cloud, logTrace, "{}{} bytes received", "<= ", size); break;
        case CURLINFO_DATA_OUT: log (LoggerId::cloud, logTrace, "{}{} bytes sent", "=> ", size); break;
        case CURLINFO_SSL_DATA_IN:
        case CURLINFO_SSL_DATA_OUT:
        case CURLINFO_END: break;
    }
    return 0;
}
} // namespace tolvin
