/*
 * Turns a request's fields into body bytes and content type, reduces a reply to one error code and
 * hands replies over to the message thread. The body and its type are chosen by the same test,
 * form fields before raw body, so the two agree.
 */
#include "net/http_context.h"

#include "foundation/async_call.h"
#include "foundation/logging.h"
#include "net/call_guarded.h"

#include <curl/curl.h>

namespace tolvin
{
namespace
{
    constexpr const char* formContentType = "application/x-www-form-urlencoded";

    // libcurl's escaping: all but ASCII letters, digits and "-._~" become "%XX".
    void appendEscaped (std::string& out, const std::string& text)
    {
        // Owns libcurl's allocation, so curl_free runs even if the append throws.
        struct Escaped
        {
            char* text;
            ~Escaped() { curl_free (text); }
        } escaped { curl_easy_escape (nullptr, text.data(), static_cast<int> (text.size())) };
        if (escaped.text != nullptr)
            out += escaped.text;
    }
} // namespace

void HttpRequest::setBody (std::string bodyBytes, std::string bodyContentType)
{
    body = std::move (bodyBytes);
    contentType = std::move (bodyContentType);
}

std::string HttpRequest::formBody() const
{
    if (formFields.empty())
        return body;
    std::string encoded;
    // For example, the one field "a b" with value "1&2" gives "a%20b=1%262&".
    for (const auto& [name, value] : formFields)
    {
        appendEscaped (encoded, name);
        encoded += '=';
        appendEscaped (encoded, value);
        encoded += '&';
    }
    return encoded;
}

std::string HttpRequest::sentContentType() const
{
    if (! formFields.empty())
        return formContentType;
    return body.empty() ? std::string() : contentType;
}

std::error_code HttpReply::outcome() const noexcept
{
    // Tested before the status: a cancelled reply keeps status 9999, which the next test would
    // report as an HTTP failure.
    if (error)
        return error;
    if (status >= 400)
        return { status, httpStatusCodeCategory() };
    return {};
}

HttpReply makeCancelledReply()
{
    HttpReply reply;
    reply.error = makeCancelledError();
    return reply;
}

void HttpContext::sendWithCallback (HttpRequest&& request, ReplyCallback callback, std::stop_token stop)
{
    send (
        std::move (request),
        [callback = std::move (callback)] (HttpReply reply) mutable
        {
            // The wrapper given to send is never empty itself, so a request without a callback
            // still goes out and its reply is dropped here.
            if (! callback)
                return;
            // The guard sits inside the posted call because the callback throws there, not on the
            // HTTP thread.
            callAsync ([callback = std::move (callback), reply = std::move (reply)]() mutable
                       { callGuarded ("Http completion", [&] { callback (std::move (reply)); }); });
        },
        std::move (stop));
}

bool HttpContext::checkCallback (const HttpRequest& request, const ReplyCallback& callback)
{
    if (callback)
        return true;
    log (LoggerId::cloud, logCritical, "Request was made with no callback: {}", request.url.toLoggableString());
    return false;
}
} // namespace tolvin
