#pragma once

#include "net/http_context.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

namespace tolvin
{
/** Tells whether the web API is reachable: asks its "/status" about every
    three seconds and tells the listeners, on the message thread, when the
    answer changes. Made and destroyed on the message thread. */
class NetworkStatus : private juce::Timer, private juce::AsyncUpdater
{
public:
    /** Hears the changes of the reachability flag; called on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void networkStatusChanged (bool online) = 0;
    };

    /** Milliseconds of the wall clock; read on the message thread and the HTTP thread. */
    using Clock = std::function<juce::int64()>;

    /** How long after the start of one check the next one starts. */
    static constexpr int checkIntervalMilliseconds = 3000;
    /** A check receiving fewer than 30 bytes a second for this long is aborted. */
    static constexpr int checkLowSpeedSeconds = 3;

    /** Borrows the context, which must outlive this object, and starts the first check at once. */
    explicit NetworkStatus (HttpContext& http, Clock clock = juce::Time::currentTimeMillis);
    /** Cancels a check that is still outstanding; a reply arriving later changes nothing. */
    ~NetworkStatus() override;

    /** The answer of the last completed check (false until one completed). */
    bool isOnline() const noexcept { return online.load(); }

    /** Adds a listener once (a second add does nothing); message thread only. */
    void addListener (Listener* listener);
    /** Removes the listener; one removed while the listeners are told is not told. */
    void removeListener (Listener* listener);

    /** Whether a status body says the service is reachable: a JSON object whose
        "status" is the string "pass". */
    static bool isReachableBody (std::string_view body);

    /** The request of one check: GET of the API's "/status", without the bearer
        token, aborted after checkLowSpeedSeconds of too little data. */
    static HttpRequest makeStatusRequest();

private:
    /** What a reply in flight holds of this object: the object itself until it is
        destroyed, under a lock that its destructor waits on. */
    struct ReplyTarget;

    void checkStatus();
    void handleReply (const HttpReply& reply, juce::int64 start);
    void timerCallback() override;
    void handleAsyncUpdate() override;

    HttpContext& http;
    Clock clock;
    std::atomic<bool> online { false };
    std::vector<Listener*> listeners; ///< in the order added; message thread only
    std::stop_source stopSource;
    std::shared_ptr<ReplyTarget> replyTarget;

    JUCE_DECLARE_NON_COPYABLE (NetworkStatus)
};
} // namespace tolvin
