#pragma once

#include "net/http_context.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace tolvin
{
/** Stands in for the system browser where no person is at hand (tools and
    tests against the stand-in of the services): a page is "opened" with a GET
    that follows no redirect, and the redirect's target is kept, as a browser
    would hand it to the program. Borrows the context. Any thread. */
class ScriptedBrowser
{
public:
    explicit ScriptedBrowser (HttpContext& httpContext) : http (httpContext) {}

    /** Fetches the page on the calling thread; true when it answered with a redirect. */
    bool open (const char* url);

    /** The oldest redirect target not yet taken. */
    std::optional<std::string> takeRedirect();

    /** Why the last open that failed found no redirect ("the page answered
        with status 200 and no redirect" ...); empty before one failed. */
    std::string getLastFailure();

private:
    HttpContext& http;
    std::mutex mutex;
    std::deque<std::string> redirects; ///< guarded by mutex
    std::string lastFailure;           ///< guarded by mutex
};
} // namespace tolvin
