/*
 * Tests signing out and the token revocation that goes with it, without a server: the recording
 * HTTP context holds a request until the test answers it. A test signs in through the fixture,
 * notes `http.count()` and then looks only at requests from that index on. Replies and due calls
 * run on the test's own thread, so no check has to wait. The revocation tests start a single
 * revocation directly and step it through its retries with the manual clock.
 */
#include "net/token_revocation.h"

#include "net/credential_store.h"
#include "net/web_settings.h"
#include "tests/net/oauth_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;
    using ::testing::ElementsAre;
    using ::testing::UnorderedElementsAre;

    constexpr const char* revocationPath = "/api/v1/oidc/token/revocation";

    std::vector<std::string> hints (const RecordingHttpContext& http, std::size_t from)
    {
        // A request without this field makes `at` throw, which fails the test instead of passing
        // the request over.
        std::vector<std::string> result;
        for (auto i = from; i < http.count(); ++i)
            result.push_back (http.request (i).fields.at ("token_type_hint"));
        return result;
    }

    TEST_F (OauthWorkflowTest, SilentLogoutRevokesBothTokensAndReportsBeforeTheyAreAnswered)
    {
        signIn();
        const auto before = http.count();

        workflow->logoutSilently();

        // No revocation has been answered at this point, so the report and the emptied store
        // cannot depend on the replies.
        EXPECT_EQ (events().back(), Event::LoggedOut);
        EXPECT_EQ (storedToken(), "Credential doesn't exist yet");
        EXPECT_THAT (http.paths (before), ElementsAre (revocationPath, revocationPath));
        EXPECT_THAT (hints (http, before), UnorderedElementsAre ("access_token", "refresh_token"));
        // The order is fixed here: the access token goes first, the refresh token second.
        EXPECT_EQ (http.request (before).fields.at ("token"), "access-2");
        EXPECT_EQ (http.request (before + 1).fields.at ("token"), "refresh-2");
        EXPECT_EQ (http.request (before).fields.at ("client_id"), getWebSettings().clientId);
        EXPECT_EQ (http.request (before).lowSpeedTime, 60);
    }

    TEST_F (OauthWorkflowTest, InteractiveLogoutFinishesWithTheRedirectOfItsPage)
    {
        signIn();
        workflow->logoutInteractive();
        ASSERT_EQ (opened.size(), 1u);
        EXPECT_EQ (CurlUrl (opened[0]).getPath(), "/api/v1/oidc/session/end");
        EXPECT_EQ (CurlUrl (opened[0]).getQueryParameters()["id_token_hint"], "id-2");
        EXPECT_TRUE (workflow->isLoggedIn()) << "signed in until the page answers";
        // Taken after the page was opened, so the revocations found below must come from the
        // callback.
        const auto before = http.count();

        workflow->handleLogoutCallback();

        EXPECT_EQ (events().back(), Event::LoggedOut);
        EXPECT_THAT (hints (http, before), UnorderedElementsAre ("access_token", "refresh_token"));

        // The page's redirect finishes one sign-out only.
        cloudLog->clear();
        workflow->handleLogoutCallback();
        EXPECT_TRUE (cloudLog->contains ("Oauth: Ignored a sign-out redirect that this run did not ask for"));
    }

    TEST_F (OauthWorkflowTest, ALogoutRedirectThisRunDidNotAskForIsIgnored)
    {
        signIn();
        const auto before = http.count();

        // No `logoutInteractive` came first, so no sign-out is pending and the redirect must
        // change nothing.
        workflow->handleLogoutCallback();

        EXPECT_TRUE (workflow->isLoggedIn());
        EXPECT_EQ (http.count(), before);
        EXPECT_EQ (storedToken(), "refresh-2");
        EXPECT_TRUE (cloudLog->contains ("Oauth: Ignored a sign-out redirect that this run did not ask for"));
    }

    TEST_F (OauthWorkflowTest, ASignOutPageThatCannotOpenSignsOutLocally)
    {
        signIn();
        openerAnswers = false;
        const auto before = http.count();

        // Without a page there will be no redirect to finish the sign-out, so it has to end within
        // this call.
        workflow->logoutInteractive();

        EXPECT_TRUE (cloudLog->contains ("Oauth: Logout could not be launched in browser"));
        EXPECT_EQ (http.count(), before) << "nothing is revoked";
        EXPECT_EQ (events().back(), Event::LoggedOut);
        EXPECT_EQ (storedToken(), "Credential doesn't exist yet");
    }

    /** A revocation of a refresh token whose every reply the test gives. */
    class TokenRevocationTest : public OauthWorkflowTest
    {
    public:
        // The object is gone when this statement ends, while replies and retries come later, so
        // they cannot rely on it being alive.
        void launch() { TokenRevocation { &http, &clock, "refresh-1", "refresh_token" }.launch(); }

        /** Answers the last request and then moves time to the retry it asked for. */
        void failAndWait (HttpReply reply, int expectedDelaySeconds)
        {
            // The reply must come first, as it is what asks the clock for the delay. Exactly one
            // call may be waiting; advancing by its full delay runs it and sends the next request,
            // which the next `answerLast` then reaches.
            http.answerLast (std::move (reply));
            ASSERT_THAT (clock.waitingDelays(), ElementsAre (expectedDelaySeconds * 1000));
            clock.advance (expectedDelaySeconds * 1000);
        }
    };

    TEST_F (TokenRevocationTest, AlwaysRefusedIsTriedSixTimesAndReportedOnce)
    {
        launch();
        // Each wait is twice the one before. Five waits, 930 s in all, separate the six attempts.
        for (const auto delay : { 30, 60, 120, 240, 480 })
            failAndWait (makeReply (400, "application/json", R"({"error":"invalid_request"})"), delay);
        http.answerLast (makeReply (400, "application/json", "{}"));

        EXPECT_EQ (http.count(), 6u);
        EXPECT_TRUE (clock.waitingDelays().empty());
        EXPECT_EQ (cloudLog->count ("Oauth: Unable to revoke refresh_token"), 1);
    }

    TEST_F (TokenRevocationTest, SuccessOnTheSixthAttemptLogsNothing)
    {
        launch();
        // Five failures as in the test above; the sixth reply alone decides whether anything is
        // logged.
        for (const auto delay : { 30, 60, 120, 240, 480 })
            failAndWait (makeTransferFailure (7), delay); // no network counts as a failure
        http.answerLast (makeReply (200, "", ""));

        EXPECT_EQ (http.count(), 6u);
        EXPECT_FALSE (cloudLog->contains ("Unable to revoke"));
    }
} // namespace
} // namespace tolvin::test
