/*
 * Runs a notification server as a child process and talks to it over the session bus. The
 * constructor starts the process and polls the bus until the server owns its name, since calls
 * made earlier would find nobody. fresh() keeps that one process for all tests and only empties
 * its record. The other methods go through call(), which blocks for the reply: recorded() fetches
 * the record as JSON, and received() and closed() turn it into C++ values.
 */
#include "tests/app/notifications/notification_server_standin.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tolvin::test
{
namespace
{
    constexpr const char* serverName = "org.freedesktop.Notifications";
    constexpr const char* serverPath = "/org/freedesktop/Notifications";
    constexpr const char* testInterface = "org.tolvin.test.NotificationServer";
    constexpr auto startLimit = std::chrono::seconds (10);

    /** The session bus connection that libnotify shares. */
    GDBusConnection* sessionBus()
    {
        GError* error = nullptr;
        // Each call returns a new reference to the shared connection, which the caller has to
        // release.
        auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus == nullptr)
        {
            ADD_FAILURE() << "no session bus: " << error->message;
            g_error_free (error);
        }
        return bus;
    }

    /** The reply of a method call, or null after a test failure. The caller unrefs it. */
    GVariant* call (const char* destination, const char* path, const char* interface, const char* method,
                    GVariant* parameters, const char* replyType)
    {
        auto* bus = sessionBus();
        if (bus == nullptr)
            return nullptr;
        GError* error = nullptr;
        // The call takes over a floating parameters value, so callers pass g_variant_new directly
        // and never unref it. A null replyType accepts a reply of any type, and -1 means the
        // default timeout.
        auto* reply = g_dbus_connection_call_sync (bus, destination, path, interface, method, parameters,
                                                   replyType != nullptr ? G_VARIANT_TYPE (replyType) : nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        g_object_unref (bus);
        if (reply == nullptr)
        {
            ADD_FAILURE() << method << " failed: " << error->message;
            g_error_free (error);
        }
        return reply;
    }

    bool serverOwnsItsName()
    {
        // The question goes to the bus itself, so it gets an answer even while the server is still
        // starting.
        auto* reply = call ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                            g_variant_new ("(s)", serverName), "(b)");
        // Stays FALSE when the call fails, so a failed query counts as not owned.
        gboolean owned = FALSE;
        if (reply != nullptr)
        {
            g_variant_get (reply, "(b)", &owned);
            g_variant_unref (reply);
        }
        return owned != FALSE;
    }
} // namespace

NotificationServerStandIn::NotificationServerStandIn()
{
    // The flags of 0 leave the child's output uncaptured, so there is no pipe that someone would
    // have to empty.
    if (! process.start (juce::StringArray { TOLVIN_DEBIAN_PYTHON, TOLVIN_NOTIFICATION_SERVER }, 0))
    {
        ADD_FAILURE() << "the notification server did not start";
        return;
    }
    const auto limit = std::chrono::steady_clock::now() + startLimit;
    while (! serverOwnsItsName())
    {
        // A process that has already ended can't take the name any more, so the wait stops at once
        // and not after the full ten seconds.
        if (std::chrono::steady_clock::now() > limit || ! process.isRunning())
        {
            ADD_FAILURE() << "the notification server did not take its name";
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

NotificationServerStandIn::~NotificationServerStandIn()
{
    process.kill();
}

NotificationServerStandIn& NotificationServerStandIn::fresh()
{
    // Started by the first call and killed when the program's static objects are destroyed.
    static NotificationServerStandIn server;
    // The reply carries nothing of use, but it still has to be released.
    if (auto* reply = call (serverName, serverPath, testInterface, "Forget", nullptr, nullptr))
        g_variant_unref (reply);
    return server;
}

juce::var NotificationServerStandIn::recorded() const
{
    auto* reply = call (serverName, serverPath, testInterface, "Recorded", nullptr, "(s)");
    // The empty var has no elements, so received() and closed() return empty lists after a failed
    // call.
    if (reply == nullptr)
        return {};
    const gchar* json = nullptr;
    // "&s" lends a pointer into the reply without copying, so the text must be parsed before the
    // reply is released.
    g_variant_get (reply, "(&s)", &json);
    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (json));
    g_variant_unref (reply);
    return parsed;
}

std::vector<NotificationServerStandIn::Received> NotificationServerStandIn::received() const
{
    std::vector<Received> result;
    const auto all = recorded()["notifications"];
    for (int i = 0; i < all.size(); ++i)
    {
        const auto& record = all[i];
        Received one;
        // A var converts to int but not to an unsigned type, hence the two casts.
        one.id = static_cast<juce::uint32> (static_cast<int> (record["id"]));
        one.appName = record["app_name"];
        one.summary = record["summary"];
        one.body = record["body"];
        for (const auto& action : *record["actions"].getArray())
            one.actions.add (action);
        // The hints are a JSON object whose keys are the hint names, so they are copied property
        // by property.
        for (const auto& hint : record["hints"].getDynamicObject()->getProperties())
            one.hints.set (hint.name.toString(), hint.value);
        result.push_back (one);
    }
    return result;
}

std::vector<juce::uint32> NotificationServerStandIn::closed() const
{
    std::vector<juce::uint32> result;
    const auto all = recorded()["closed"];
    for (int i = 0; i < all.size(); ++i)
        result.push_back (static_cast<juce::uint32> (static_cast<int> (all[i])));
    return result;
}

void NotificationServerStandIn::click (juce::uint32 id) const
{
    // "(u)" takes an unsigned 32-bit number, the type of the ids that received() returns. The
    // reply only says that the server took the request; the presenter's callback runs later, when
    // messages are pumped.
    if (auto* reply = call (serverName, serverPath, testInterface, "Click", g_variant_new ("(u)", id), nullptr))
        g_variant_unref (reply);
}
} // namespace tolvin::test
