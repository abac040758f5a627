#pragma once

#include "net/credential_store.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tolvin
{
/** A credential store that lives only as long as the object: for tests, and
    for a run in which no keyring can take the token. Any thread. */
class MemoryCredentialStore : public CredentialStore
{
public:
    CredentialOrError read (const std::string& applicationName, const std::string& credentialName) override;
    bool write (const std::string& applicationName, const std::string& credentialName,
                const std::string& text) override;
    bool remove (const std::string& applicationName, const std::string& credentialName) override;

private:
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::string>
        items; ///< by application and credential name; under mutex
};
} // namespace tolvin
