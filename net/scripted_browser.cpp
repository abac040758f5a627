#include "net/scripted_browser.h"

namespace tolvin
{
bool ScriptedBrowser::open (const char* url)
{
    HttpRequest request (HttpRequest::Method::Get, CurlUrl (url));
    request.followRedirects = false;
    request.useBearerToken = false; // a browser holds no token of the program
    const auto reply = http.sendSync (std::move (request));
    const auto target = reply.url.toString();
    if (reply.outcome() || target.empty())
        return false;
    const std::scoped_lock lock (mutex);
    redirects.push_back (target);
    return true;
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
