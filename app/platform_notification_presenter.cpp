#include "app/notification_presenter.h"

#include <juce_events/juce_events.h>

#include <glib.h>
#include <libnotify/notify.h>

#include <algorithm>
#include <vector>

namespace tolvin
{
namespace
{
    /** How often the GLib main context is pumped, so that a click reaches the
        program within a blink. */
    constexpr int glibPumpIntervalMilliseconds = 50;
    /** The most GLib events one pump dispatches, so a busy context cannot hold
        the message thread. */
    constexpr int glibEventsPerPump = 64;

    /** The action a notification server invokes when its notification is clicked. */
    constexpr const char* defaultAction = "default";
} // namespace

/** libnotify's side of the presenter. libnotify delivers the server's signals
    through GLib's default main context, which JUCE's message loop does not
    run: the timer dispatches its events on the message thread. */
class NotificationPresenter::Pimpl : private juce::Timer
{
public:
    Pimpl (const juce::String& programName, juce::String id) : applicationId (std::move (id))
    {
        if (applicationId.isEmpty())
            return;
        if (! notify_is_initted())
            notify_init (programName.toRawUTF8());
        else
            notify_set_app_name (programName.toRawUTF8());
    }

    ~Pimpl() override
    {
        stopTimer();
        // The weak references in the pending actions see no Pimpl from here on.
        masterReference.clear();
        for (auto* shown : onScreen)
        {
            g_signal_handlers_disconnect_by_data (shown, this);
            notify_notification_close (shown, nullptr);
            g_object_unref (shown);
        }
    }

    void show (const Notification& notification)
    {
        if (applicationId.isEmpty())
            return;
        const auto body = notification.line1 + "\n" + notification.line2;
        auto* shown = notify_notification_new (notification.title.toRawUTF8(), body.toRawUTF8(), nullptr);
        notify_notification_set_hint_string (shown, "desktop-entry", applicationId.toRawUTF8());
        if (notification.image.isNotEmpty())
            if (auto* uri = g_filename_to_uri (notification.image.toRawUTF8(), nullptr, nullptr))
            {
                notify_notification_set_hint_string (shown, "image-path", uri);
                g_free (uri);
            }
        notify_notification_add_action (shown, defaultAction, "Show", &Pimpl::actionInvoked,
                                        new juce::WeakReference<Pimpl> (this), &Pimpl::deleteWeakReference);
        g_signal_connect (shown, "closed", G_CALLBACK (&Pimpl::closed), this);

        if (notify_notification_show (shown, nullptr))
        {
            onScreen.push_back (shown);
            // Only a notification on screen has signals to deliver, so an idle
            // program is not woken 20 times a second before the first.
            if (! isTimerRunning())
                startTimer (glibPumpIntervalMilliseconds);
        }
        else
            forget (shown);
    }

    UniqueFunction<void()> onActivated;

private:
    void timerCallback() override
    {
        for (int i = 0; i < glibEventsPerPump && g_main_context_iteration (nullptr, FALSE); ++i)
        {
        }
    }

    static void actionInvoked (NotifyNotification*, char*, gpointer data)
    {
        auto* alive = static_cast<juce::WeakReference<Pimpl>*> (data)->get();
        if (alive != nullptr && alive->onActivated)
            alive->onActivated();
    }

    static void deleteWeakReference (gpointer data) { delete static_cast<juce::WeakReference<Pimpl>*> (data); }

    /** A notification the server closed (dismissed, expired or clicked) needs
        no keeping; it is let go after its signal, which still uses it. */
    static void closed (NotifyNotification* shown, gpointer data)
    {
        juce::MessageManager::callAsync (
            [weak = juce::WeakReference<Pimpl> (static_cast<Pimpl*> (data)), shown]
            {
                auto* self = weak.get();
                if (self == nullptr)
                    return;
                const auto found = std::find (self->onScreen.begin(), self->onScreen.end(), shown);
                if (found == self->onScreen.end())
                    return;
                self->onScreen.erase (found);
                self->forget (shown);
            });
    }

    void forget (NotifyNotification* shown)
    {
        g_signal_handlers_disconnect_by_data (shown, this);
        g_object_unref (shown);
    }

    const juce::String applicationId;
    /** The notifications shown and not yet closed: libnotify hears of a click
        only while its notification object lives. */
    std::vector<NotifyNotification*> onScreen;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Pimpl)
};

NotificationPresenter::NotificationPresenter (const juce::String& programName, const juce::String& bundleIdentifier)
    : pimpl (std::make_unique<Pimpl> (programName, applicationIdOf (bundleIdentifier)))
{
}

NotificationPresenter::~NotificationPresenter() = default;

void NotificationPresenter::setOnActivated (UniqueFunction<void()> callback)
{
    pimpl->onActivated = std::move (callback);
}

void NotificationPresenter::show (const Notification& notification)
{
    pimpl->show (notification);
}
} // namespace tolvin
