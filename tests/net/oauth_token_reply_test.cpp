/*
 * Checks how a token reply, good or broken, ends a refresh or a sign-in. The main table pairs a
 * reply to a silent refresh with the expected outcome, the logged failure text and what the store
 * holds afterwards. A second table gives two of the same rejections to an interactive sign-in and
 * expects the browser to open instead of a failure. Two single tests cover the limit on such
 * restarts and stored records without a usable token. The test answers requests on its own thread,
 * so the workflow has settled when `answerLast` returns.
 */
#include "net/credential_store.h"
#include "tests/net/oauth_fixture.h"
#include "tests/support/case_name.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;
    using Outcome = OauthInterface::Outcome;

    /** What a reply to a silent refresh leaves behind. */
    struct TokenReplyCase
    {
        std::string what;
        HttpReply reply;
        Outcome outcome;         ///< NoError: signed in
        // Searched for directly after the outcome's name, so it has to be the beginning of the
        // failure text and not a piece from its middle. It is not looked at when the outcome is
        // NoError.
        std::string description; ///< a fragment of the logged failure line
        std::string storedAfter; ///< the stored token or the message of its error
    };

    HttpReply json (std::int32_t status, std::string body, std::string type = "application/json")
    {
        return makeReply (status, std::move (type), std::move (body));
    }

    const std::string poisoned = "Refresh token poisoned";
    // 200,000 characters of correctly closed arrays. By shape alone this would be `not an object:
    // array`, like the row with `[]`; its rows expect `malformed token reply`, which ties the
    // result to the depth.
    const std::string deeplyNested = std::string (100'000, '[') + std::string (100'000, ']');
    // Must differ from the tokens in the replies, `refresh-2` and `r`, or a kept token could not
    // be told from a replaced one.
    const std::string kept = "refresh-1";

    std::vector<TokenReplyCase> tokenReplyCases()
    {
        // With an `error_description` the description is logged, without one the error name.
        // `invalid_grant`, `invalid_scope` and the 404 without JSON poison the token, and so does
        // the description `account not found` whatever its capitals, though one added full stop
        // breaks that match. The 503 with HTML and the failed transfer count as network errors and
        // keep the token. A success status with a missing or wrong part is a server error and
        // keeps it too.
        return {
            { "complete bearer reply signs in", makeTokenReply(), Outcome::NoError, "", "refresh-2" },
            { "json with a character set and Bearer in capitals signs in",
              json (200,
                    R"({"access_token":"a","refresh_token":"r","id_token":"i","token_type":"Bearer","expires_in":60})",
                    "application/json; charset=utf-8"),
              Outcome::NoError, "", "r" },
            { "transfer failure is a network error", makeTransferFailure (7), Outcome::NetworkError,
              "Couldn't connect to server", kept },
            { "invalid grant alone poisons with its name", json (400, R"({"error":"invalid_grant"})"),
              Outcome::AuthenticationFailed, "invalid_grant", poisoned },
            { "invalid scope is bad api usage and poisons",
              json (400, R"({"error":"invalid_scope","error_description":"no such scope"})"), Outcome::BadApiUsage,
              "no such scope", poisoned },
            { "an unknown error name is a server error", json (400, R"({"error":"temporarily_unavailable"})"),
              Outcome::ServerError, "temporarily_unavailable", kept },
            { "account not found in other letters poisons",
              json (400, R"({"error":"x","error_description":"Account NOT found"})"), Outcome::ServerError,
              "Account NOT found", poisoned },
            { "account not found with a full stop does not poison",
              json (400, R"({"error":"x","error_description":"account not found."})"), Outcome::ServerError,
              "account not found.", kept },
            { "an error body that is no object", json (500, "[1,2]"), Outcome::ServerError, "not an object: array",
              kept },
            { "503 with html is a network error", json (503, "<html>busy</html>", "text/html"), Outcome::NetworkError,
              "503", kept },
            { "404 without json fails authentication", json (404, "", "text/html"), Outcome::AuthenticationFailed,
              "http 404 (not found)", poisoned },
            { "success that is not json", json (200, "hello", "text/plain"), Outcome::ServerError, "not json", kept },
            { "success that is no object", json (200, "[]"), Outcome::ServerError, "not an object: array", kept },
            { "bearer without id token",
              json (200, R"({"access_token":"a","refresh_token":"r","token_type":"bearer"})"), Outcome::ServerError,
              "access [true] id [false] type [bearer]", kept },
            { "another token type",
              json (200, R"({"access_token":"a","refresh_token":"r","id_token":"i","token_type":"mac"})"),
              Outcome::ServerError, "access [true] id [true] type [mac]", kept },
            { "no refresh token", json (200, R"({"access_token":"a","id_token":"i","token_type":"bearer"})"),
              Outcome::ServerError, "refresh token was empty", kept },
            { "json that does not parse", json (200, R"({"access_token":)"), Outcome::ServerError,
              "malformed token reply", kept },
            { "expires in as text", makeTokenReply ("r", R"("3600")"), Outcome::ServerError, "malformed token reply",
              kept },
            { "a token as a number",
              json (200, R"({"access_token":5,"refresh_token":"r","id_token":"i","token_type":"bearer"})"),
              Outcome::ServerError, "malformed token reply", kept },
            { "an error name as a number", json (400, R"({"error":7})"), Outcome::ServerError, "malformed token reply",
              kept },
            { "an error body that does not parse", json (400, "{"), Outcome::ServerError, "malformed token reply",
              kept },
            // The reader, a copy or a dump would recurse once a level and overflow the stack.
            { "a success nested a hundred thousand deep", json (200, deeplyNested), Outcome::ServerError,
              "malformed token reply", kept },
            { "an error body nested a hundred thousand deep", json (400, deeplyNested), Outcome::ServerError,
              "malformed token reply", kept },
        };
    }

    class TokenReplyTest : public OauthWorkflowTest, public ::testing::WithParamInterface<TokenReplyCase>
    {
    };

    TEST_P (TokenReplyTest, EndsTheRefreshAsTheReplySays)
    {
        const auto& c = GetParam();
        // The refresh needs a stored token to send, and the rows that keep it compare with this
        // same value at the end.
        storeRefreshToken (kept);
        workflow->loginSilently();
        // Gives the check after the reply its meaning: had no request been under way, `isBusy()`
        // would be false there anyway.
        ASSERT_TRUE (workflow->isBusy());

        auto reply = c.reply;
        http.answerLast (std::move (reply));

        EXPECT_FALSE (workflow->isBusy()) << "a reply must end the request";
        ASSERT_FALSE (notifications.empty());
        if (c.outcome == Outcome::NoError)
            EXPECT_EQ (notifications.back().event, Event::LoggedIn);
        else
        {
            EXPECT_EQ (notifications.back().event, Event::Failed);
            EXPECT_EQ (notifications.back().outcome, c.outcome);
            // For the HTML row this looks for `Oauth: Failed (NetworkError): 503`. The captured
            // lines are printed if none contains it.
            EXPECT_TRUE (cloudLog->contains ("Oauth: Failed (" + std::string (OauthInterface::outcomeName (c.outcome))
                                             + "): " + c.description))
                << ::testing::PrintToString (cloudLog->texts());
        }
        // Compared after success and failure alike, since a failure may either leave the token as
        // it was or poison it.
        EXPECT_EQ (storedToken(), c.storedAfter);
    }

    INSTANTIATE_TEST_SUITE_P (OauthWorkflow, TokenReplyTest, ::testing::ValuesIn (tokenReplyCases()), NameFromWhat());

    /** The interactive requests that a rejection sends back to the browser. */
    struct RestartCase
    {
        std::string what;
        HttpReply reply;
    };

    class InteractiveRejectionTest : public OauthWorkflowTest, public ::testing::WithParamInterface<RestartCase>
    {
    };

    TEST_P (InteractiveRejectionTest, OpensTheBrowserAndStaysRefreshing)
    {
        storeRefreshToken();
        // With a token in the store `login()` tries a refresh first, and that is the request the
        // reply rejects. A silent refresh given the same replies reports `Failed`; here the
        // rejection leads on to the browser.
        workflow->login();
        auto reply = GetParam().reply;
        http.answerLast (std::move (reply));

        EXPECT_EQ (events().back(), Event::BrowserOpened);
        EXPECT_EQ (opened.size(), 1u);
        // Still busy, because the sign-in now waits for the redirect from the browser.
        EXPECT_TRUE (workflow->isBusy());
        EXPECT_TRUE (cloudLog->contains ("Oauth: Token invalid, restarting workflow with external browser"));
    }

    INSTANTIATE_TEST_SUITE_P (OauthWorkflow, InteractiveRejectionTest,
                              ::testing::Values (RestartCase { "invalid grant",
                                                               json (400, R"({"error":"invalid_grant"})") },
                                                 RestartCase { "404 without a body", json (404, "", "text/html") }),
                              NameFromWhat());

    TEST_F (OauthWorkflowTest, AServerThatAlwaysRejectsTheCodeEndsTheSignInAfterTwoRestarts)
    {
        storeRefreshToken();
        workflow->login();
        const auto rejection = json (400, R"({"error":"invalid_grant","error_description":"code spent"})");
        // Rejects the refresh, which opens the browser for the first time.
        http.answerLast (rejection);
        // Round 0 rejects the first code and opens the browser a second time. Round 1 rejects the
        // second code and ends in `Failed`, which stops the loop. The bound of 3 makes a workflow
        // that restarts without end fail the checks below instead of hanging the test.
        for (int exchange = 0; exchange < 3 && events().back() == Event::BrowserOpened; ++exchange)
        {
            // Built from the newest URL, so the code answers the authorisation that is still open.
            workflow->handleBrowserCallback (redirectFor (opened.back()));
            ASSERT_EQ (http.paths().back(), "/api/v1/oidc/token");
            http.answerLast (rejection);
        }

        EXPECT_EQ (opened.size(), 2u);
        EXPECT_EQ (notifications.back().event, Event::Failed);
        EXPECT_EQ (notifications.back().outcome, Outcome::AuthenticationFailed);
        EXPECT_TRUE (cloudLog->contains ("Oauth: Failed (AuthenticationFailed): code spent"));

        // A new sign-in by the user may open the browser again.
        workflow->login();
        // Opened within the call, with no request answered in between, although the previous
        // sign-in had used up its restarts.
        EXPECT_EQ (opened.size(), 3u);
    }

    TEST_F (OauthWorkflowTest, SilentRefreshWithoutUsableTokenNeverAsksTheServer)
    {
        // Written to the store as raw text, to get records other than a normally saved token: one
        // marked as poisoned, and one whose token is a number. The first counts as failed
        // authentication, the second as an inaccessible token.
        const std::pair<std::string, Outcome> records[] = { { R"({"poisoned":true,"reason":"x"})",
                                                              Outcome::AuthenticationFailed },
                                                            { R"({"token":5})", Outcome::TokenInaccessible } };
        for (const auto& [record, outcome] : records)
        {
            // A fresh workflow and an empty list for each record, so the failure of the first can
            // neither influence the second nor be mistaken for it.
            makeWorkflow();
            notifications.clear();
            store.write (Credential::applicationName, Credential::credentialName, record);
            workflow->loginSilently();
            ASSERT_FALSE (notifications.empty()) << record;
            EXPECT_EQ (notifications.back().outcome, outcome) << record;
        }
        // Covers both records at once: neither may lead to a request.
        EXPECT_EQ (http.count(), 0u);
    }
} // namespace
} // namespace tolvin::test
