#pragma once

#include "foundation/unique_function.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvin
{
/** Shows the program's desktop notifications and tells when the user clicks
    one. The application id is the bundle identifier's second, third and first
    parts joined by dots ("app.tolvin.Vesk" gives "tolvin.Vesk.app"); with fewer
    than three parts nothing is ever shown, and nothing is reported. A click
    arrives on the message thread. Message thread only. Not copyable. */
class NotificationPresenter
{
public:
    /** What one notification shows: a bold title, then line1 and line2 on
        two lines of its body, beside the image file (none when empty). */
    struct Notification
    {
        juce::String title;
        juce::String line1;
        juce::String line2;
        juce::String image;
    };

    NotificationPresenter (const juce::String& programName, const juce::String& bundleIdentifier);
    /** Closes every notification this presenter showed that is still on
        screen; a click on one that arrives later calls nothing. */
    ~NotificationPresenter();

    /** The application id of a bundle identifier, or an empty text when it has
        fewer than three dot-separated parts. */
    static juce::String applicationIdOf (const juce::String& bundleIdentifier);

    /** Replaces what a click on a notification (its default action) calls. */
    void setOnActivated (UniqueFunction<void()> callback);

    /** Shows the notification; a failure is not reported. */
    void show (const Notification& notification);

private:
    class Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (NotificationPresenter)
};
} // namespace tolvin
