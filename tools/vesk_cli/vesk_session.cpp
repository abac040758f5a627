/*
 * Gives the commands the product's identity, its temporary folder and a sign-in over the full set
 * of services. signIn() runs the message loop while it waits, and loginStateChanged() stores the
 * ending that stops the wait.
 */
#include "tools/vesk_cli/vesk_session.h"

#include "foundation/build_info.h"
#include "foundation/known_folders.h"
#include "tools/vesk_cli/message_loop.h"

#include <chrono>
#include <iostream>

namespace tolvin::vesk_cli
{
namespace
{
    using Event = OauthInterface::Event;

    constexpr const char* productName = "Tolvin Vesk";
    /** The longest wait for the account service's answer. */
    constexpr auto answerLimit = std::chrono::seconds (60);
} // namespace

ProjectInfo productInfo()
{
    return { "main.lua", productName, "Tolvin", "app.tolvin.TolvinVesk", build::fullVersion };
}

juce::File productTemporaryFolder()
{
    return getTemporaryDirectory().getChildFile (productName);
}

VeskSession::VeskSession (juce::File temporaryFolder) : services (std::move (temporaryFolder), poolThreads) {}

VeskSession::~VeskSession()
{
    // The services are destroyed after this body, so the login service must not keep the address
    // of a session that is going away.
    services.loginService.removeListener (this);
}

std::optional<std::string> VeskSession::signIn()
{
    // An outcome left from an earlier call would end the wait at once. The listener is added
    // before the login starts, so that an answer given during loginSilently() is heard too.
    outcome.reset();
    services.loginService.addListener (this);
    services.oauth.loginSilently();
    const auto ended = runMessagesFor (answerLimit, [this] { return outcome.has_value(); });
    services.loginService.removeListener (this);
    if (! ended)
        return "the account service did not answer in time";
    if (outcome->event == Event::LoggedIn)
        return std::nullopt;
    if (outcome->event == Event::LoggedOut)
        return "not signed in";
    return "sign-in failed: " + std::string (OauthInterface::outcomeName (outcome->outcome));
}

bool VeskSession::signInSayingWhyNot()
{
    const auto notSignedIn = signIn();
    if (notSignedIn)
        std::cerr << "tolvin-vesk-cli: " << *notSignedIn << "\n";
    return ! notSignedIn;
}

void VeskSession::loginStateChanged (OauthInterface::Notification notification)
{
    // Events that do not end a sign-in are passed over, and the first ending stays until the next
    // signIn() clears it.
    if (! outcome
        && (notification.event == Event::LoggedIn || notification.event == Event::LoggedOut
            || notification.event == Event::Failed))
        outcome = notification;
}
} // namespace tolvin::vesk_cli
