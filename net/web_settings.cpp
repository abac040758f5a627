/*
 * Builds the service settings from environment variables, each with its own fallback. Nothing is
 * cached, so a call costs six lookups and returns strings of its own.
 */
#include "net/web_settings.h"

#include <cstdlib>

namespace tolvin
{
namespace
{
    // There is no real server: the defaults reach the stand-in started by hand
    // (tools/standin/server.py --port 8470).
    constexpr const char* defaultApiBase = "http://127.0.0.1:8470/api/v1";
    constexpr const char* defaultAccountsBase = "http://127.0.0.2:8470/api/v1";
    constexpr const char* defaultWebsiteUrl = "http://127.0.0.1:8470/";
    constexpr const char* defaultSupportUrl = "http://127.0.0.1:8470/support";
    // Without a trailing slash, since the update URLs add one before the folder or path.
    constexpr const char* defaultUpdateSite = "http://127.0.0.4:8470";
    constexpr const char* defaultClientId = "tolvin-vesk";

    std::string fromEnvironment (const char* name, const char* fallback)
    {
        // The null test must come first, as getenv gives null for an unset variable.
        const char* value = std::getenv (name);
        return value == nullptr || *value == '\0' ? fallback : value;
    }
} // namespace

WebSettings getWebSettings()
{
    // The order must match the fields of WebSettings: all are strings, so a swapped pair would
    // still compile.
    return { fromEnvironment ("TOLVIN_API_BASE", defaultApiBase),
             fromEnvironment ("TOLVIN_ACCOUNTS_BASE", defaultAccountsBase),
             fromEnvironment ("TOLVIN_WEBSITE_URL", defaultWebsiteUrl),
             fromEnvironment ("TOLVIN_SUPPORT_URL", defaultSupportUrl),
             fromEnvironment ("TOLVIN_UPDATE_SITE", defaultUpdateSite),
             fromEnvironment ("TOLVIN_CLIENT_ID", defaultClientId) };
}
} // namespace tolvin
