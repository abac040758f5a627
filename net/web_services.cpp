/*
 * Joins a base from the web settings with a path by plain text formatting, reading the settings
 * anew for each URL.
 */
#include "net/web_services.h"

#include "net/web_settings.h"

#include <fmt/format.h>

namespace tolvin
{
CurlUrl makeArtifactDownloadUrl (std::string_view artifactId)
{
    return CurlUrl (fmt::format ("{}/artifacts/{}/actions/download", getWebSettings().apiBase, artifactId));
}

CurlUrl makeAccountsUrl (std::string_view path)
{
    // No slash is put in between: the path brings its own, as the accountsPath constants do.
    return CurlUrl (fmt::format ("{}{}", getWebSettings().accountsBase, path));
}

CurlUrl makeUpdateManifestUrl (std::string_view folder)
{
    return CurlUrl (fmt::format ("{}/{}/manifest.json", getWebSettings().updateSite, folder));
}

CurlUrl makeUpdateFileUrl (std::string_view relativePath)
{
    return CurlUrl (fmt::format ("{}/{}", getWebSettings().updateSite, relativePath));
}
} // namespace tolvin
