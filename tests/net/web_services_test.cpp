/*
 * Checks the URL builders by pointing three service bases at test hosts and comparing each built
 * URL with a literal string. The fixture sets the three environment variables as it is
 * constructed, before the test body calls the case's function, so the builder runs while the
 * overrides are in force. The bases differ in host, which makes a mix-up show in the compared
 * text.
 */
#include "net/web_services.h"

#include "tests/support/case_name.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct ServiceUrlCase
{
    const char* what;
    // A function and not a finished URL: the cases are made when the suite is registered, before a
    // fixture exists, so a URL stored here would be built without the test bases.
    std::function<tolvin::CurlUrl()> make;
    const char* expected;
};

/** Each service at a base of its own, so that a builder using the wrong one shows. */
class ServiceUrl : public ::testing::TestWithParam<ServiceUrlCase>
{
protected:
    tolvin::test::ScopedEnvironmentVariable api { "TOLVIN_API_BASE", "http://api.test:8001/api/v1" };
    tolvin::test::ScopedEnvironmentVariable accounts { "TOLVIN_ACCOUNTS_BASE", "https://accounts.test/api/v1" };
    tolvin::test::ScopedEnvironmentVariable updates { "TOLVIN_UPDATE_SITE", "https://updates.test:8443" };
};

TEST_P (ServiceUrl, IsTheServiceBaseFollowedByThePath)
{
    const auto url = GetParam().make();
    // A failed check here does not end the test, so the comparison below still shows the text that
    // was built.
    EXPECT_TRUE (url.isValid());
    EXPECT_EQ (url.toString(), GetParam().expected);
}

using namespace tolvin;

// Paths are joined to the base with one slash and nothing is collapsed: the empty folder leaves
// two slashes before manifest.json.
INSTANTIATE_TEST_SUITE_P (
    Services, ServiceUrl,
    ::testing::Values (
        ServiceUrlCase { "api status", [] { return makeApiUrl (apiPath::status); },
                         "http://api.test:8001/api/v1/status" },
        ServiceUrlCase { "api owned products", [] { return makeApiUrl (apiPath::ownedProducts); },
                         "http://api.test:8001/api/v1/vesk/owned" },
        ServiceUrlCase {
            "api artifact download", [] { return makeArtifactDownloadUrl ("0f8fad5b-d9cb-469f-a165-70867728950e"); },
            "http://api.test:8001/api/v1/artifacts/0f8fad5b-d9cb-469f-a165-70867728950e/actions/download" },
        ServiceUrlCase { "accounts token", [] { return makeAccountsUrl (accountsPath::token); },
                         "https://accounts.test/api/v1/oidc/token" },
        ServiceUrlCase { "accounts session end", [] { return makeAccountsUrl (accountsPath::sessionEnd); },
                         "https://accounts.test/api/v1/oidc/session/end" },
        ServiceUrlCase { "update manifest of latest", [] { return makeUpdateManifestUrl ("latest"); },
                         "https://updates.test:8443/latest/manifest.json" },
        ServiceUrlCase { "update manifest of a version", [] { return makeUpdateManifestUrl ("1.5.0.0"); },
                         "https://updates.test:8443/1.5.0.0/manifest.json" },
        ServiceUrlCase { "update manifest of no folder", [] { return makeUpdateManifestUrl (""); },
                         "https://updates.test:8443//manifest.json" },
        ServiceUrlCase { "update installer", [] { return makeUpdateFileUrl ("installers/TolvinVesk-1.5.0.0.exe"); },
                         "https://updates.test:8443/installers/TolvinVesk-1.5.0.0.exe" }),
    tolvin::test::NameFromWhat());
} // namespace
