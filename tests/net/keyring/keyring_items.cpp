/*
 * Reads, writes and locks items of the session's keyring through libsecret, without going through
 * the program's own credential store, and can end the session bus. The keyring functions get a
 * reference to the Secret Service from service(), pass attributes through attributeTable() where
 * they need them, and hand the GError of a call to throwOn(), which makes it a C++ exception.
 * Since that may throw, plain GLib objects that are no longer needed are released before it is
 * called. testKeyring() reads only the environment, so callers can ask it before anything touches
 * a keyring.
 */
#include "tests/net/keyring/keyring_items.h"

#include <libsecret/secret.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tolvin::test
{
namespace
{
    // Takes ownership of the error: the message is copied into a std::string before g_error_free()
    // ends its life. A null error means success.
    void throwOn (GError* error, const char* what)
    {
        if (error == nullptr)
            return;
        const std::string message = std::string (what) + ": " + error->message;
        g_error_free (error);
        throw std::runtime_error (message);
    }

    struct ServiceUnref
    {
        void operator() (SecretService* service) const { g_object_unref (service); }
    };

    std::unique_ptr<SecretService, ServiceUnref> service()
    {
        GError* error = nullptr;
        auto* found = secret_service_get_sync (SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        throwOn (error, "Secret Service");
        return std::unique_ptr<SecretService, ServiceUnref> (found);
    }

    // The table owns g_strdup copies of both texts and frees them itself, so the caller only has
    // to unref the table.
    GHashTable* attributeTable (const std::map<std::string, std::string>& attributes)
    {
        auto* table = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, g_free);
        for (const auto& [name, value] : attributes)
            g_hash_table_insert (table, g_strdup (name.c_str()), g_strdup (value.c_str()));
        return table;
    }
} // namespace

std::vector<KeyringItem> findKeyringItems (const std::map<std::string, std::string>& attributes)
{
    const auto secrets = service();
    auto* table = attributeTable (attributes);
    GError* error = nullptr;
    // Without SECRET_SEARCH_ALL the search would stop at one match. Unlocking is not asked for, so
    // locked items are listed as they are and no prompt opens.
    GList* found = secret_service_search_sync (
        secrets.get(), nullptr, table, static_cast<SecretSearchFlags> (SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    g_hash_table_unref (table);
    throwOn (error, "search");

    std::vector<KeyringItem> items;
    for (auto* entry = found; entry != nullptr; entry = entry->next)
    {
        auto* item = static_cast<SecretItem*> (entry->data);
        KeyringItem result;
        auto* label = secret_item_get_label (item);
        result.label = label;
        g_free (label);
        auto* itemAttributes = secret_item_get_attributes (item);
        GHashTableIter iterator;
        gpointer name = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init (&iterator, itemAttributes);
        while (g_hash_table_iter_next (&iterator, &name, &value))
            result.attributes[static_cast<const char*> (name)] = static_cast<const char*> (value);
        g_hash_table_unref (itemAttributes);
        result.locked = secret_item_get_locked (item);
        // A locked item has no loaded secret, so the pointer is null and result.secret stays
        // empty. The length is passed on so that the copy does not depend on a closing NUL.
        if (auto* secret = secret_item_get_secret (item))
        {
            gsize length = 0;
            const auto* bytes = secret_value_get (secret, &length);
            result.secret.assign (bytes, length);
            secret_value_unref (secret);
        }
        items.push_back (result);
    }
    g_list_free_full (found, g_object_unref);
    return items;
}

void storeKeyringItem (const std::map<std::string, std::string>& attributes, const std::string& label,
                       const std::string& secret)
{
    const auto secrets = service();
    auto* table = attributeTable (attributes);
    auto* value = secret_value_new (secret.c_str(), static_cast<gssize> (secret.size()), "text/plain");
    GError* error = nullptr;
    secret_service_store_sync (secrets.get(), nullptr, table, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                               &error);
    secret_value_unref (value);
    g_hash_table_unref (table);
    throwOn (error, "store");
}

void lockDefaultKeyring()
{
    const auto secrets = service();
    GError* error = nullptr;
    auto* collection = secret_collection_for_alias_sync (secrets.get(), SECRET_COLLECTION_DEFAULT,
                                                         SECRET_COLLECTION_NONE, nullptr, &error);
    throwOn (error, "default collection");
    // The list is one node on the stack, so it must not go to g_list_free(); only the collection
    // it points to is released.
    GList objects {};
    objects.data = collection;
    secret_service_lock_sync (secrets.get(), &objects, nullptr, nullptr, &error);
    g_object_unref (collection);
    throwOn (error, "lock");
}

void endSessionBus()
{
    GError* error = nullptr;
    auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);
    throwOn (error, "session bus");
    // The daemon is asked about its own bus name, so the answer is its own process number.
    auto* reply =
        g_dbus_connection_call_sync (bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetConnectionUnixProcessID", g_variant_new ("(s)", "org.freedesktop.DBus"),
                                     G_VARIANT_TYPE ("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref (bus);
    throwOn (error, "the bus daemon's process");
    guint32 pid = 0;
    g_variant_get (reply, "(u)", &pid);
    g_variant_unref (reply);

    if (kill (static_cast<pid_t> (pid), SIGKILL) != 0)
        throw std::runtime_error ("could not end the session bus");
    // Signal 0 delivers nothing and only tests whether the process exists; a killed process still
    // counts until its parent has reaped it.
    while (kill (static_cast<pid_t> (pid), 0) == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
}

void runDefaultMainContext (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
    {
        // FALSE keeps an iteration from blocking, and the inner loop goes on until nothing is
        // ready, so the end time is checked again after each short sleep.
        while (g_main_context_iteration (nullptr, FALSE))
        {
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

std::string testKeyring()
{
    const auto* marker = std::getenv ("TOLVIN_TEST_KEYRING");
    return marker != nullptr ? marker : "";
}
} // namespace tolvin::test
