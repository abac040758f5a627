/*
 * Turns a sign-in that answers by callback into a call that waits. The callback stores the first
 * ending under the mutex and wakes signIn(), which returns nothing for LoggedIn and a reason for
 * the rest or for a timeout.
 */
#include "tools/vesk_cli/signed_in_session.h"

#include <chrono>

namespace tolvin::vesk_cli
{
namespace
{
    using Event = OauthInterface::Event;

    /** Who the requests say they come from, as the program's own would. */
    constexpr const char* userAgent = "TolvinVesk/1.4.0.0";
    /** The longest wait for the account service's answer. */
    constexpr auto answerLimit = std::chrono::seconds (60);
} // namespace

SignedInSession::SignedInSession() : curl (userAgent), workflow (curl, *store, OauthWorkflow::getDefaultPendingFile())
{
    curl.start (stop.get_token());
    workflow.setCallback (
        [this] (OauthInterface::Notification notification)
        {
            if (notification.event != Event::LoggedIn && notification.event != Event::LoggedOut
                && notification.event != Event::Failed)
                return;
            const std::scoped_lock lock (mutex);
            // A LoggedOut that follows a LoggedIn, for example, leaves the stored outcome as it
            // is.
            if (! outcome)
                outcome = notification;
            ended.notify_all();
        });
}

SignedInSession::~SignedInSession()
{
    stop.request_stop();
}

std::optional<std::string> SignedInSession::signIn()
{
    workflow.loginSilently();
    // Locked only after loginSilently(): the callback takes the same mutex, which is not
    // recursive. The wait tests outcome first, so an answer that came before the lock still
    // counts.
    std::unique_lock lock (mutex);
    if (! ended.wait_for (lock, answerLimit, [this] { return outcome.has_value(); }))
        return "the account service did not answer in time";
    if (outcome->event == Event::LoggedIn)
        return std::nullopt;
    if (outcome->event == Event::LoggedOut)
        return "not signed in";
    return "sign-in failed: " + std::string (OauthInterface::outcomeName (outcome->outcome));
}
} // namespace tolvin::vesk_cli
