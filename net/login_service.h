#pragma once

#include "net/http_context.h"
#include "net/oauth_interface.h"
#include "net/whoami.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <optional>

namespace tolvin
{
/** The sign-in state the product manager shows: follows the sign-in workflow's
    notifications, fetches the signed-in user's account record and tells the
    listeners on the message thread. Made, used and destroyed on the message
    thread. Not copyable. */
class LoginService
{
public:
    /** Hears the sign-in state; called on the message thread, never inside
        the workflow's lock. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The new state: read `event`, and for Failed `outcome`. */
        virtual void loginStateChanged (OauthInterface::Notification notification) = 0;
    };

    /** Borrows the context and the workflow and installs its callback in the
        workflow. The context must outlive the account requests this service
        sends. */
    LoginService (HttpContext& http, OauthInterface& oauth);

    /** Leaves the workflow alone, which may be gone already: its callback, and
        an account reply still on its way, then find nothing to call. */
    ~LoginService();

    /** Adds the listener once (a second add does nothing). */
    void addListener (Listener* listener);
    /** Removes the listener; one removed while the listeners are told is not told. */
    void removeListener (Listener* listener);

    /** The sign-in workflow, for the operations a user starts. */
    OauthInterface& getOauth() const noexcept { return oauth; }

    /** The record of the last account request that succeeded; empty before one did. */
    std::optional<cloud::WhoAmI> getUser() const { return user; }

    /** The last notification the listeners were told (signed out before any), so
        that a listener added later starts from the state the others show. */
    OauthInterface::Notification getLastNotification() const noexcept { return told; }

private:
    void onNotification (OauthInterface::Notification notification);
    void requestAccount();
    void handleAccountReply (const HttpReply& reply);
    void tellListeners (OauthInterface::Notification notification);

    HttpContext& http;
    OauthInterface& oauth;
    /** The last accepted notification. */
    OauthInterface::Notification state { OauthInterface::Event::LoggedOut, OauthInterface::Outcome::NoError };
    /** The last notification the listeners were told. */
    OauthInterface::Notification told { OauthInterface::Event::LoggedOut, OauthInterface::Outcome::NoError };
    juce::ListenerList<Listener> listeners;
    std::optional<cloud::WhoAmI> user;
    /** What posted notifications and account replies hold, weakly, of this
        service; it goes with the service, on the message thread where they run. */
    std::shared_ptr<LoginService*> self;

    JUCE_DECLARE_NON_COPYABLE (LoginService)
};
} // namespace tolvin
