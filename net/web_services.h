#pragma once

#include "net/curl_url.h"

#include <string_view>

namespace tolvin
{
/** The paths of the web API below its base (makeApiUrl); the bearer token goes
    with every one but status. */
namespace apiPath
{
    /** GET: {"status":"pass"} while the service is reachable. */
    inline constexpr std::string_view status = "/status";
    /** GET: the signed-in user, {"id","email","email_verified"}. */
    inline constexpr std::string_view whoami = "/users/whoami";
    /** GET with the form field limit: {"data":[...]} of the user's products. */
    inline constexpr std::string_view ownedProducts = "/vesk/owned";
    /** GET with the form field limit: {"data":[...]} of the products on offer. */
    inline constexpr std::string_view discoverProducts = "/vesk/discover";
    /** GET: {"presignedURL": the address the log archive is put to}. */
    inline constexpr std::string_view logUploadAddress = "/vesk/logs";
} // namespace apiPath

/** The web API's address of an artifact's file: a POST there, redirects not
    followed, answers with a redirect to the file. The id is the artifact's
    lower-case UUID with dashes. */
CurlUrl makeArtifactDownloadUrl (std::string_view artifactId);

/** The paths of the account service below its base (makeAccountsUrl). */
namespace accountsPath
{
    /** Opened in the browser; answered by the redirect to "app.tolvin://oidc/cb". */
    inline constexpr std::string_view authorisation = "/oidc/auth";
    /** POST: code exchange and refresh. */
    inline constexpr std::string_view token = "/oidc/token";
    /** POST: revokes a token. */
    inline constexpr std::string_view tokenRevocation = "/oidc/token/revocation";
    /** Opened in the browser; answered by a redirect with the path "/oidc/logout". */
    inline constexpr std::string_view sessionEnd = "/oidc/session/end";
} // namespace accountsPath

/** The account service's URL of a path: its base followed by the path. */
CurlUrl makeAccountsUrl (std::string_view path);

/** The update site's manifest of a folder: the site, "/", the folder and
    "/manifest.json" (an empty folder leaves "//manifest.json"). */
CurlUrl makeUpdateManifestUrl (std::string_view folder);

/** A file of the update site: the site, "/" and the path relative to it (a
    manifest's "source_path"). */
CurlUrl makeUpdateFileUrl (std::string_view relativePath);
} // namespace tolvin
