#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tolvin::test
{
/** The stand-in notification server (notification_server.py) on the session
    bus of the test's private D-Bus session. One runs for the whole test
    program: libnotify keeps talking to the server it first found, and only
    a pumped GLib context would tell it of a new one. The calls block until
    the server answered. Message thread only. */
class NotificationServerStandIn
{
public:
    /** One Notify call as the server received it. */
    struct Received
    {
        juce::uint32 id = 0;
        juce::String appName;
        juce::String summary;
        juce::String body;
        juce::StringArray actions;
        /** The hints whose value is a text, by name. */
        juce::StringPairArray hints;
    };

    /** The server of this test program, started by the first call (a failure
        to start is a test failure) and made to forget what it received. */
    static NotificationServerStandIn& fresh();

    /** Every notification received so far, in order. */
    std::vector<Received> received() const;
    /** The ids the program asked to close, in order. */
    std::vector<juce::uint32> closed() const;
    /** Emits ActionInvoked "default" for the notification, as a click on it does. */
    void click (juce::uint32 id) const;

private:
    NotificationServerStandIn();
    ~NotificationServerStandIn();
    juce::var recorded() const;

    juce::ChildProcess process;
    JUCE_DECLARE_NON_COPYABLE (NotificationServerStandIn)
};
} // namespace tolvin::test
