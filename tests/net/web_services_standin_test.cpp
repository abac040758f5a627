#include "net/web_services.h"

#include "tests/support/case_name.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using tolvin::HttpRequest;

struct ServiceCallCase
{
    const char* what;
    HttpRequest::Method method;
    std::function<tolvin::CurlUrl()> make;
    int status;           ///< as the stand-in answers the call
    const char* bodyPart; ///< a text its body holds
};

/** The services' URLs as the stand-in's routes know them: each call reaches a
    route of its own, never the 404 of an unknown path. The API's bearer is set. */
class ServiceCall : public ::testing::TestWithParam<ServiceCallCase>, public tolvin::test::StandinHttp
{
protected:
    // A constructor's body runs after the members are initialised, so the three addresses below
    // are already in place when the bearer is set.
    ServiceCall() { signInToApi(); }

    tolvin::test::ScopedEnvironmentVariable api { "TOLVIN_API_BASE", standin.api() };
    tolvin::test::ScopedEnvironmentVariable accounts { "TOLVIN_ACCOUNTS_BASE", standin.accounts() };
    tolvin::test::ScopedEnvironmentVariable updates { "TOLVIN_UPDATE_SITE", standin.update() };
};

TEST_P (ServiceCall, ReachesItsRoute)
{
    HttpRequest request (GetParam().method, GetParam().make());
    // The session end is expected to answer 302 itself; following the redirect would report the
    // status of the page it leads to.
    request.followRedirects = false;
    const auto reply = http.sendSync (std::move (request));

    // Covers only the transport: an answer of 400 or 404 is still a reply without an error, and
    // several rows expect one.
    EXPECT_FALSE (reply.error) << reply.error.message();
    EXPECT_EQ (reply.status, GetParam().status) << reply.body;
    // The status alone is not enough for the download row: an unknown path would give 404 too, and
    // only the text "unknown artifact" shows that the route was reached.
    EXPECT_NE (reply.body.find (GetParam().bodyPart), std::string::npos) << reply.body;
}

using namespace tolvin;
using Method = HttpRequest::Method;

INSTANTIATE_TEST_SUITE_P (
    Calls, ServiceCall,
    ::testing::Values (
        ServiceCallCase { "api status", Method::Get, [] { return makeApiUrl (apiPath::status); }, 200, "pass" },
        ServiceCallCase { "api whoami", Method::Get, [] { return makeApiUrl (apiPath::whoami); }, 200, "email" },
        ServiceCallCase { "api owned products", Method::Get, [] { return makeApiUrl (apiPath::ownedProducts); }, 200,
                          "\"data\"" },
        ServiceCallCase { "api discover products", Method::Get, [] { return makeApiUrl (apiPath::discoverProducts); },
                          200, "\"data\"" },
        ServiceCallCase { "api log upload address", Method::Get, [] { return makeApiUrl (apiPath::logUploadAddress); },
                          200, "presignedURL" },
        ServiceCallCase { "api download of an unknown artifact", Method::Post,
                          [] { return makeArtifactDownloadUrl ("00000000-0000-0000-0000-000000000000"); }, 404,
                          "unknown artifact" },
        ServiceCallCase { "accounts token without a form", Method::Post,
                          [] { return makeAccountsUrl (accountsPath::token); }, 400, "invalid_request" },
        ServiceCallCase { "accounts revocation without a token", Method::Post,
                          [] { return makeAccountsUrl (accountsPath::tokenRevocation); }, 400, "missing token" },
        ServiceCallCase { "accounts authorisation without parameters", Method::Get,
                          [] { return makeAccountsUrl (accountsPath::authorisation); }, 400, "redirect_uri" },
        ServiceCallCase { "accounts session end", Method::Get,
                          [] { return makeAccountsUrl (accountsPath::sessionEnd); }, 302, "" },
        ServiceCallCase { "update manifest of latest", Method::Get, [] { return makeUpdateManifestUrl ("latest"); },
                          200, "version_string" },
        ServiceCallCase { "update installer", Method::Get,
                          [] { return makeUpdateFileUrl ("installers/TolvinVeskSetup-1.4.0.1.sh"); }, 200, "" }),
    tolvin::test::NameFromWhat());
} // namespace
