#include "net/network_status.h"

#include "foundation/nesting_limited_json.h"
#include "net/curl_url.h"
#include "net/web_services.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

namespace tolvin
{
struct NetworkStatus::ReplyTarget
{
    std::mutex lock;
    NetworkStatus* owner; ///< null once the owner is being destroyed
};

NetworkStatus::NetworkStatus (HttpContext& httpToUse, Clock clockToUse)
    : http (httpToUse), clock (std::move (clockToUse)), replyTarget (std::make_shared<ReplyTarget>())
{
    replyTarget->owner = this;
    checkStatus();
}

NetworkStatus::~NetworkStatus()
{
    stopSource.request_stop();

    // A reply that the HTTP thread is handling right now finishes before this
    // returns; later ones find no owner.
    const std::scoped_lock detach (replyTarget->lock);
    replyTarget->owner = nullptr;
}

void NetworkStatus::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void NetworkStatus::removeListener (Listener* listener)
{
    std::erase (listeners, listener);
}

bool NetworkStatus::isReachableBody (std::string_view body)
{
    const auto json = parseNestingLimitedJson (body);
    if (! json.is_object())
        return false;

    const auto status = json.find ("status");
    return status != json.end() && status->is_string() && status->get_ref<const std::string&>() == "pass";
}

HttpRequest NetworkStatus::makeStatusRequest()
{
    HttpRequest request (HttpRequest::Method::Get, makeApiUrl (apiPath::status));
    request.lowSpeedTime = checkLowSpeedSeconds;
    request.useBearerToken = false;
    return request;
}

void NetworkStatus::checkStatus()
{
    http.send (
        makeStatusRequest(),
        [target = replyTarget, start = clock()] (HttpReply reply)
        {
            const std::scoped_lock guard (target->lock);
            if (target->owner != nullptr)
                target->owner->handleReply (reply, start);
        },
        stopSource.get_token());
}

void NetworkStatus::handleReply (const HttpReply& reply, juce::int64 start)
{
    if (reply.isCancelled())
        return;

    const auto reachable = isReachableBody (reply.body);
    if (online.exchange (reachable) != reachable)
        triggerAsyncUpdate();

    // The next check starts one interval after this one started, at once when
    // this one took longer; a wall clock set back never delays it further.
    const auto elapsed = clock() - start;
    startTimer (static_cast<int> (
        juce::jlimit<juce::int64> (1, checkIntervalMilliseconds, checkIntervalMilliseconds - elapsed)));
}

void NetworkStatus::timerCallback()
{
    stopTimer();
    checkStatus();
}

void NetworkStatus::handleAsyncUpdate()
{
    // The listeners of this moment, in order; one removed by an earlier one's
    // call is skipped, one added meanwhile waits for the next change.
    const auto current = online.load();
    const auto toTell = listeners;
    for (auto* listener : toTell)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->networkStatusChanged (current);
}
} // namespace tolvin
