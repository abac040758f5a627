/*
 * Follows the sign-in workflow and passes its state on to listeners, but holds back the signed-in
 * state until the account record has arrived. A notification is posted to the message thread,
 * filtered and stored in state; it then either goes straight to the listeners or starts the
 * account request, whose reply decides what they hear. So state is what the workflow last said and
 * told is what the listeners last heard, and the two differ while that request is under way.
 */
#include "net/login_service.h"

#include "foundation/async_call.h"
#include "foundation/logging.h"
#include "foundation/nesting_limited_json.h"
#include "net/web_services.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace tolvin
{
namespace
{
    using Event = OauthInterface::Event;
    using Outcome = OauthInterface::Outcome;

    /** The parser's message without the excerpt of the text it last read,
        which may hold the user's e-mail address. */
    std::string loggableJsonError (const nlohmann::json::exception& error)
    {
        // A message such as "syntax error; last read: 'x'" is cut to "syntax error"; one without
        // the marker is kept whole.
        std::string_view message (error.what());
        constexpr std::string_view excerpt = "; last read:";
        if (const auto at = message.find (excerpt); at != std::string_view::npos)
            message = message.substr (0, at);
        return std::string (message);
    }

    bool isDroppedWhileSignedIn (Event event) noexcept
    {
        return event == Event::RefreshStarted || event == Event::TokenRequested || event == Event::LoggedIn;
    }
} // namespace

LoginService::LoginService (HttpContext& httpToUse, OauthInterface& oauthToUse)
    : http (httpToUse), oauth (oauthToUse), self (std::make_shared<LoginService*> (this))
{
    // The workflow may call this while it holds its lock, so the callback just copies the
    // notification and posts it. A listener can then call back into the workflow.
    oauth.setCallback (
        [service = std::weak_ptr (self)] (OauthInterface::Notification notification)
        {
            callAsync (
                [service, notification]
                {
                    // Checked when the posted call runs, not when it is posted. The service is
                    // destroyed on this same thread, so it cannot go between the check and the
                    // call.
                    if (const auto alive = service.lock())
                        (*alive)->onNotification (notification);
                });
        });
}

LoginService::~LoginService() = default;

void LoginService::addListener (Listener* listener)
{
    listeners.add (listener);
}

void LoginService::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void LoginService::onNotification (OauthInterface::Notification notification)
{
    // While signed in, a repeated LoggedIn stops here and sends no second account request. Any
    // event outside the three, such as LoggedOut, passes and ends this filtering.
    if (state.event == Event::LoggedIn && isDroppedWhileSignedIn (notification.event))
        return;

    state = notification;
    if (notification.event == Event::LoggedIn)
    {
        // Listeners are not told yet: they hear LoggedIn or Failed from handleAccountReply.
        requestAccount();
        return;
    }
    tellListeners (notification);
}

void LoginService::requestAccount()
{
    http.sendWithCallback (HttpRequest (HttpRequest::Method::Get, makeApiUrl (apiPath::whoami)),
                           [service = std::weak_ptr (self)] (HttpReply reply)
                           {
                               if (const auto alive = service.lock())
                                   (*alive)->handleAccountReply (reply);
                           });
}

void LoginService::handleAccountReply (const HttpReply& reply)
{
    if (const auto failure = reply.outcome())
    {
        // Whatever the failure was, listeners get AuthenticationFailed; the actual cause is in the
        // log alone. The user record of an earlier success stays.
        logCloudError ("Login: whoami failed: {}", failure.message());
        tellListeners ({ Event::Failed, Outcome::AuthenticationFailed });
        return;
    }

    try
    {
        // Parsing and conversion finish before the assignment, so a throw from either leaves the
        // earlier record untouched.
        user = parseNestingLimited (reply.body.data(), reply.body.data() + reply.body.size()).get<cloud::WhoAmI>();
    }
    catch (const nlohmann::json::exception& error)
    {
        // The body holds the e-mail address, so it stays out of the log.
        logCloudError ("Login: Bad whoami reply: {}", loggableJsonError (error));
        tellListeners ({ Event::Failed, Outcome::ServerError });
        return;
    }
    catch (const JsonNestedTooDeep& error)
    {
        logCloudError ("Login: Bad whoami reply: {}", error.what());
        tellListeners ({ Event::Failed, Outcome::ServerError });
        return;
    }
    // Told after user is set, so a listener that calls getUser from its callback finds the new
    // record.
    tellListeners ({ Event::LoggedIn, Outcome::NoError });
}

void LoginService::tellListeners (OauthInterface::Notification notification)
{
    // Stored before the calls, so getLastNotification already gives this state to a listener that
    // asks from inside its callback.
    told = notification;
    // The listeners of this moment, in order; one removed by an earlier one's
    // call is skipped, one added meanwhile waits for the next notification.
    // (ListenerList::call does the same, but GCC takes its iterator for a
    // dangling pointer.)
    const auto toTell = listeners.getListeners();
    for (auto* listener : toTell)
        if (listeners.contains (listener))
            listener->loginStateChanged (notification);
}
} // namespace tolvin
