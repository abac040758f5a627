/*
 * Answers requests in memory with fixed JSON replies. The asynchronous call goes through the
 * synchronous one, so its callback has run before send returns and both leave the same log.
 */
#include "tests/app/scripted_web_api.h"

#include "net/network_status.h"
#include "net/web_services.h"

namespace tolvin::test
{
void ScriptedWebApi::send (HttpRequest&& request, ReplyCallback callback, std::stop_token)
{
    callback (sendSync (std::move (request)));
}

HttpReply ScriptedWebApi::sendSync (HttpRequest&& request)
{
    HttpReply reply;
    reply.status = 200;
    reply.contentType = "application/json";
    const auto path = request.url.getPath();
    // Returns before the push_back below, so polling for reachability doesn't get into urls().
    if (path == makeApiUrl (apiPath::status).getPath())
    {
        reply.body = reachableNow ? R"({"status":"pass"})" : R"({"status":"fail"})";
        return reply;
    }

    if (path == makeApiUrl (apiPath::whoami).getPath())
        reply.body = R"({"id":")" + userId + R"(","email":"ana@example.com","email_verified":true})";
    else
        reply.status = 404;
    const std::scoped_lock lock (mutex);
    asked.push_back (request.url.toString());
    return reply;
}

std::int64_t ScriptedWebApi::fastCheckClock() noexcept
{
    // Adding to the atomic yields the new value: the first read gives 1'000'000 plus one interval.
    return checkClock += NetworkStatus::checkIntervalMilliseconds;
}

std::vector<std::string> ScriptedWebApi::urls() const
{
    const std::scoped_lock lock (mutex);
    return asked;
}
} // namespace tolvin::test
