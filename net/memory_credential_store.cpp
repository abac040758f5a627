/*
 * Keeps credentials in a map keyed by application and credential name, and holds one mutex for the
 * whole of each call.
 */
#include "net/memory_credential_store.h"

namespace tolvin
{
CredentialOrError MemoryCredentialStore::read (const std::string& applicationName, const std::string& credentialName)
{
    const std::scoped_lock lock (mutex);
    if (const auto found = items.find (std::pair (applicationName, credentialName)); found != items.end())
        return found->second;
    return make_error_code (Credential::ErrorCode::doesNotExistYet);
}

bool MemoryCredentialStore::write (const std::string& applicationName, const std::string& credentialName,
                                   const std::string& text)
{
    const std::scoped_lock lock (mutex);
    // Makes the entry if it is missing and otherwise replaces its text.
    items[std::pair (applicationName, credentialName)] = text;
    return true;
}

bool MemoryCredentialStore::remove (const std::string& applicationName, const std::string& credentialName)
{
    const std::scoped_lock lock (mutex);
    // The keys are unique, so erase returns 0 or 1; false means nothing was stored under these
    // names.
    return items.erase (std::pair (applicationName, credentialName)) > 0;
}
} // namespace tolvin
