#pragma once

#include "net/http_curl_context.h"
#include "tests/support/standin.h"

#include <stop_token>
#include <string>

namespace tolvin::test
{
/** The program's HTTP context with its thread started on a stop source of its
    own. When this goes, stop is requested first and the context then joins
    its thread: a fixture holds it (or derives from it) before what sends
    through the context, which so goes first. */
class RunningHttpContext
{
public:
    /** The user agent of the tests' requests. */
    static constexpr const char* testUserAgent = "TolvinVesk/test";

    explicit RunningHttpContext (std::string userAgent = testUserAgent);
    ~RunningHttpContext();

    RunningHttpContext (const RunningHttpContext&) = delete;
    RunningHttpContext& operator= (const RunningHttpContext&) = delete;

    std::stop_source stopSource;
    HttpCurlContext http;
};

/** A stand-in of the web services of the test's own, every service on a free
    port (standin.h), with a running HTTP context in front of it. */
class StandinHttp : public RunningHttpContext
{
public:
    explicit StandinHttp (Standin::Options options = {});

    /** Gives the requests to the stand-in's web API its access token, as a sign-in would. */
    void signInToApi();

    Standin standin;
};
} // namespace tolvin::test
