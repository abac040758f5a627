/*
 * Turns one blocking GET into either a queued redirect target or a failure text. The transfer runs
 * before the mutex is taken, so takeRedirect and getLastFailure on other threads wait only for the
 * short bookkeeping, not for the network.
 */
#include "net/scripted_browser.h"

#include <string>

namespace tolvin
{
bool ScriptedBrowser::open (const char* url)
{
    HttpRequest request (HttpRequest::Method::Get, CurlUrl (url));
    request.followRedirects = false;
    request.useBearerToken = false; // a browser holds no token of the program
    const auto reply = http.sendSync (std::move (request));
    const auto target = reply.url.toString();
    const std::scoped_lock lock (mutex);
    if (reply.error)
        lastFailure = "the page could not be fetched: " + reply.error.message();
    else if (reply.outcome() || target.empty())
        lastFailure = "the page answered with status " + std::to_string (reply.status) + " and no redirect";
    else
    {
        // lastFailure stays as it was, so after a success it can still tell of an earlier failure.
        redirects.push_back (target);
        return true;
    }
    return false;
}

std::string ScriptedBrowser::getLastFailure()
{
    const std::scoped_lock lock (mutex);
    return lastFailure;
}

std::optional<std::string> ScriptedBrowser::takeRedirect()
{
    const std::scoped_lock lock (mutex);
    if (redirects.empty())
        return std::nullopt;
    auto target = std::move (redirects.front());
    redirects.pop_front();
    return target;
}
} // namespace tolvin
