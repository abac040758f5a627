#include "net/login_service.h"

#include "net/memory_credential_store.h"
#include "net/oauth_workflow.h"
#include "net/scripted_browser.h"
#include "tests/net/curl_context_fixture.h"
#include "tests/net/oauth_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/login_service_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvin::test
{
namespace
{
    const std::string whoamiPath = "/api/v1/users/whoami";

    struct StandinLoginCase
    {
        const char* what;
        std::optional<StandinFault> whoamiFault;
        std::vector<std::string> heard;
        // Empty when the service must end up without a user.
        std::optional<std::string> userEmail;
    };

    /** The sign-in workflow over the program's HTTP context against the
        stand-in, signed in through the scripted browser, with the service
        over both. */
    class LoginServiceStandinTest : public CurlContextTest, public ::testing::WithParamInterface<StandinLoginCase>
    {
    public:
        void SetUp() override
        {
            // The base goes first because the browser, workflow and service are all built on its
            // context. The workflow's lambda looks the browser up when it is called, so the
            // browser has to stay in place as long as the workflow does.
            CurlContextTest::SetUp();
            browser.emplace (*context);
            workflow.emplace (
                *context, store, folder / "persistent/oauth", [this] (const char* url) { return browser->open (url); },
                clock);
            service.emplace (*context, *workflow);
            service->addListener (&listener);
        }

        void TearDown() override
        {
            // Reverse order of construction: the service was built over the workflow, and both
            // over the context.
            service.reset();
            workflow.reset();
            CurlContextTest::TearDown();
        }

        // As members, both variables are set before SetUp builds the workflow and the service.
        ScopedEnvironmentVariable api { "TOLVIN_API_BASE", server().api() };
        ScopedEnvironmentVariable accounts { "TOLVIN_ACCOUNTS_BASE", server().accounts() };
        TempFolder folder;
        MemoryCredentialStore store;
        ManualOauthClock clock;
        std::optional<ScriptedBrowser> browser;
        std::optional<OauthWorkflow> workflow;
        std::optional<LoginService> service;
        RecordingLoginListener listener;
    };

    TEST_P (LoginServiceStandinTest, SignInThroughTheBrowserFetchesTheAccount)
    {
        if (GetParam().whoamiFault)
            server().addFault (*GetParam().whoamiFault);

        workflow->login();
        const auto redirect = browser->takeRedirect();
        ASSERT_TRUE (redirect);
        workflow->handleBrowserCallback (CurlUrl (*redirect));
        // Waits for the number of events, not their content, so a wrong event shows up in the
        // comparison below instead of as a time-out.
        ASSERT_TRUE (
            pumpMessagesUntil ([this] { return listener.heard.size() == GetParam().heard.size(); }, replyLimit));
        // A little more pumping lets a surplus event arrive; with three expected, a fourth would
        // then fail the comparison.
        pumpMessagesFor (std::chrono::milliseconds (50));

        EXPECT_EQ (listener.heard, GetParam().heard);
        EXPECT_EQ (listener.onMessageThread, std::vector<bool> (GetParam().heard.size(), true));
        const auto user = service->getUser();
        // Reduces the user to an optional e-mail, so a missing user and a wrong address fail the
        // same comparison.
        EXPECT_EQ (user ? std::optional (user->email.toStdString()) : std::nullopt, GetParam().userEmail);

        std::vector<StandinRequest> whoamis;
        for (auto& request : server().requests())
            if (request.path == whoamiPath)
                whoamis.push_back (request);
        // Exactly one request also rules out a retry after a fault, and guards the indexing below.
        ASSERT_EQ (whoamis.size(), 1u);
        EXPECT_EQ (whoamis[0].method, "GET");
        EXPECT_TRUE (whoamis[0].header ("Authorization").value_or ("").starts_with ("Bearer "))
            << "the access token of the sign-in goes with the request";
    }

    // In the fault rows the token step still succeeds, so the first two events stay the same and
    // just the last one turns into a failure: a 401 is reported as AuthenticationFailed, a body
    // with wrong types as ServerError.
    INSTANTIATE_TEST_SUITE_P (
        LoginService, LoginServiceStandinTest,
        ::testing::Values (StandinLoginCase { "the catalogue user",
                                              std::nullopt,
                                              { "BrowserOpened", "TokenRequested", "LoggedIn" },
                                              "ada@example.com" },
                           StandinLoginCase { "whoami refused",
                                              StandinFault { .kind = "status",
                                                             .path = whoamiPath,
                                                             .parameters = { { "status", 401 } } },
                                              { "BrowserOpened", "TokenRequested", "Failed AuthenticationFailed" },
                                              std::nullopt },
                           StandinLoginCase { "whoami of the wrong kinds",
                                              StandinFault { .kind = "mistyped_json", .path = whoamiPath },
                                              { "BrowserOpened", "TokenRequested", "Failed ServerError" },
                                              std::nullopt }),
        NameFromWhat {});
} // namespace
} // namespace tolvin::test
