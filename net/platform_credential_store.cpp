// The credential store in the Secret Service through libsecret. An item is
// labelled with the application and credential names joined by a space and
// carries them as the attributes "application" and "name".
#include "net/credential_store.h"

#include "foundation/logging.h"
#include "net/memory_credential_store.h"

#include <libsecret/secret.h>

#include <mutex>

namespace tolvin
{
namespace
{
    // Items are matched by their two attributes alone, so an item that another
    // tool wrote with them is found too.
    SecretSchema makeTokenSchema()
    {
        SecretSchema schema {};
        schema.name = "app.tolvin.Credential";
        schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        schema.attributes[0] = { "application", SECRET_SCHEMA_ATTRIBUTE_STRING };
        schema.attributes[1] = { "name", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return schema;
    }

    const SecretSchema tokenSchema = makeTokenSchema();

    /** The error a libsecret call leaves, freed with the holder. */
    class GErrorHolder
    {
    public:
        GErrorHolder() = default;
        GErrorHolder (const GErrorHolder&) = delete;
        GErrorHolder& operator= (const GErrorHolder&) = delete;
        ~GErrorHolder() { g_clear_error (&error); }

        GError** out() { return &error; }
        bool failed() const { return error != nullptr; }
        std::string message() const { return error != nullptr ? error->message : "no keyring answered"; }

    private:
        GError* error = nullptr;
    };

    struct GObjectUnref
    {
        void operator() (gpointer object) const { g_object_unref (object); }
    };

    struct GHashTableUnref
    {
        void operator() (GHashTable* table) const { g_hash_table_unref (table); }
    };

    struct GListOfObjectsFree
    {
        void operator() (GList* list) const { g_list_free_full (list, g_object_unref); }
    };

    struct SecretValueUnref
    {
        void operator() (SecretValue* value) const { secret_value_unref (value); }
    };

    using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
    using ItemList = std::unique_ptr<GList, GListOfObjectsFree>;

    std::unique_ptr<GHashTable, GHashTableUnref> itemAttributes (const std::string& application,
                                                                 const std::string& credential)
    {
        return std::unique_ptr<GHashTable, GHashTableUnref> (secret_attributes_build (
            &tokenSchema, "application", application.c_str(), "name", credential.c_str(), nullptr));
    }

    // GLib ends the process when its session bus closes, once a main loop
    // dispatches the news; a keyring that goes away only makes the store refuse.
    ServicePtr connect (GErrorHolder& error)
    {
        ServicePtr service (secret_service_get_sync (SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
        if (service != nullptr)
            g_dbus_connection_set_exit_on_close (g_dbus_proxy_get_connection (G_DBUS_PROXY (service.get())), FALSE);
        return service;
    }

    // Nothing here unlocks an item or creates a collection: libsecret would ask
    // the user in a prompt, which waits for ever where nobody answers it (a
    // test's virtual display). A locked keyring counts as one that refuses.
    ItemList findItems (SecretService* service, const std::string& application, const std::string& credential,
                        SecretSearchFlags flags, GErrorHolder& error)
    {
        return ItemList (secret_service_search_sync (
            service, &tokenSchema, itemAttributes (application, credential).get(), flags, nullptr, error.out()));
    }

    CredentialOrError readFromKeyring (const std::string& application, const std::string& credential)
    {
        const auto forbidden = make_error_code (Credential::ErrorCode::forbidden);
        GErrorHolder error;
        const auto service = connect (error);
        if (service == nullptr)
            return forbidden;
        const auto items = findItems (service.get(), application, credential, SECRET_SEARCH_LOAD_SECRETS, error);
        if (error.failed())
            return forbidden;
        if (items == nullptr)
            return make_error_code (Credential::ErrorCode::doesNotExistYet);

        const std::unique_ptr<SecretValue, SecretValueUnref> value (
            secret_item_get_secret (static_cast<SecretItem*> (items->data)));
        if (value == nullptr)
            return forbidden;
        gsize length = 0;
        const gchar* bytes = secret_value_get (value.get(), &length);
        return std::string (bytes, length);
    }

    /** Stores the text in the default collection; else false with the reason. */
    bool writeToKeyring (const std::string& application, const std::string& credential, const std::string& text,
                         std::string& failure)
    {
        GErrorHolder error;
        const auto service = connect (error);
        if (service == nullptr)
        {
            failure = error.message();
            return false;
        }
        const std::unique_ptr<SecretCollection, GObjectUnref> collection (secret_collection_for_alias_sync (
            service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
        if (collection == nullptr)
        {
            failure = error.failed() ? error.message() : "no default keyring";
            return false;
        }
        if (secret_collection_get_locked (collection.get()))
        {
            failure = "the keyring is locked";
            return false;
        }

        const std::unique_ptr<SecretValue, SecretValueUnref> value (
            secret_value_new (text.data(), static_cast<gssize> (text.size()), "text/plain"));
        const auto label = application + " " + credential;
        if (secret_service_store_sync (service.get(), &tokenSchema, itemAttributes (application, credential).get(),
                                       SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, error.out()))
            return true;
        failure = error.message();
        return false;
    }

    /** Deletes every unlocked item of the name; false when there was none or one stayed. */
    bool removeFromKeyring (const std::string& application, const std::string& credential)
    {
        GErrorHolder error;
        const auto service = connect (error);
        if (service == nullptr)
            return false;
        const auto items = findItems (service.get(), application, credential, SECRET_SEARCH_ALL, error);
        if (error.failed() || items == nullptr)
            return false;
        bool removedAll = true;
        for (auto* entry = items.get(); entry != nullptr; entry = entry->next)
        {
            auto* item = static_cast<SecretItem*> (entry->data);
            GErrorHolder deleteError;
            const bool removed =
                ! secret_item_get_locked (item) && secret_item_delete_sync (item, nullptr, deleteError.out());
            removedAll = removedAll && removed;
        }
        return removedAll;
    }

    class KeyringCredentialStore : public CredentialStore
    {
    public:
        CredentialOrError read (const std::string& application, const std::string& credential) override
        {
            const std::scoped_lock lock (mutex);
            if (inMemory)
                return memory.read (application, credential);
            return readFromKeyring (application, credential);
        }

        bool write (const std::string& application, const std::string& credential, const std::string& text) override
        {
            const std::scoped_lock lock (mutex);
            if (! inMemory)
            {
                std::string failure;
                if (writeToKeyring (application, credential, text, failure))
                    return true;
                log (LoggerId::cloud, logWarn,
                     "Oauth: No keyring can keep the token ({}); it is kept in memory until the program ends", failure);
                inMemory = true;
            }
            return memory.write (application, credential, text);
        }

        bool remove (const std::string& application, const std::string& credential) override
        {
            const std::scoped_lock lock (mutex);
            if (inMemory)
                return memory.remove (application, credential);
            return removeFromKeyring (application, credential);
        }

    private:
        std::mutex mutex;
        bool inMemory = false; ///< once a write found no keyring, the memory holds the item; under mutex
        MemoryCredentialStore memory;
    };
} // namespace

std::unique_ptr<CredentialStore> makePlatformCredentialStore()
{
    return std::make_unique<KeyringCredentialStore>();
}

std::shared_ptr<CredentialStore> platformCredentialStore()
{
    static const std::shared_ptr<CredentialStore> store = makePlatformCredentialStore();
    return store;
}
} // namespace tolvin
