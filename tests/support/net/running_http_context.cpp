/*
 * Starts the HTTP context's thread with a token of the object's own stop source and requests the
 * stop in the destructor body, which runs before any member is destroyed.
 */
#include "tests/support/net/running_http_context.h"

namespace tolvin::test
{
RunningHttpContext::RunningHttpContext (std::string userAgent) : http (std::move (userAgent))
{
    http.start (stopSource.get_token());
}

RunningHttpContext::~RunningHttpContext()
{
    stopSource.request_stop();
}

StandinHttp::StandinHttp (Standin::Options options) : standin (std::move (options)) {}

void StandinHttp::signInToApi()
{
    http.setBearerToken (standin.api(), standin.accessToken());
}
} // namespace tolvin::test
