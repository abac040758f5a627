/*
 * Turns sign-in notifications into short strings that a test can compare, and records them in the
 * order heard, each with the thread it came on.
 */
#include "tests/support/net/login_service_fixture.h"

#include <juce_events/juce_events.h>

namespace tolvin::test
{
std::string describe (OauthInterface::Notification notification)
{
    using Event = OauthInterface::Event;
    switch (notification.event)
    {
        case Event::RefreshStarted: return "RefreshStarted";
        case Event::BrowserOpened: return "BrowserOpened";
        case Event::TokenRequested: return "TokenRequested";
        case Event::LoggedIn: return "LoggedIn";
        case Event::LoggedOut: return "LoggedOut";
        // Only a failure carries its outcome in the text, after one space.
        case Event::Failed: return "Failed " + std::string (OauthInterface::outcomeName (notification.outcome));
    }
    return "unknown event";
}

void RecordingLoginListener::loginStateChanged (OauthInterface::Notification notification)
{
    // Both vectors grow together, so the same index in each belongs to one notification.
    heard.push_back (describe (notification));
    onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
}
} // namespace tolvin::test
