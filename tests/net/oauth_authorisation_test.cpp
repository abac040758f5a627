/*
 * Tests how a browser sign-in is opened and how its redirect is taken. The workflow tests first
 * let a silent login fail, because from that state login() opens the browser even though a refresh
 * token is stored. They then read the state out of the opened URL, build a redirect from it and
 * hand that to the workflow, checking the requests, notifications, log and stored token. The
 * pending file links the two halves: each line keeps a state and its verifier, so a redirect is
 * accepted only if its state is found there.
 */
#include "net/pkce.h"

#include "foundation/known_folders.h"
#include "net/credential_store.h"
#include "net/pending_authorisations.h"
#include "tests/net/oauth_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/scoped_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;
    using Outcome = OauthInterface::Outcome;
    using ::testing::ElementsAre;

    // Gives the permission bits without the file type, or -1 if the file cannot be examined, which
    // equals no real mode and so fails the comparison.
    int modeOf (const juce::File& file)
    {
        // The word struct is needed, since the function of the same name hides the type.
        struct stat status
        {
        };
        return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? int (status.st_mode & 0777) : -1;
    }

    /** The names of a query text in order. */
    std::vector<std::string> queryNames (const std::string& url)
    {
        std::vector<std::string> names;
        // Splits the query text itself, because the order of the parameters is what the caller
        // wants to compare. A pair without an equals sign counts as a name as a whole.
        const auto query = CurlUrl (url).getPart (CURLUPART_QUERY);
        for (const auto& pair : juce::StringArray::fromTokens (juce::String (query), "&", ""))
            names.push_back (pair.upToFirstOccurrenceOf ("=", false, false).toStdString());
        return names;
    }

    /** The redirect of the authorisation opened at the URL with the further query. */
    CurlUrl redirectWith (const std::string& openedUrl, const std::string& query)
    {
        const auto state = CurlUrl (openedUrl).getQueryParameters().at ("state");
        // An empty further query leaves the state alone in the redirect, which is how the case
        // without a code is made.
        return CurlUrl ("app.tolvin://oidc/cb?state=" + state + (query.empty() ? "" : "&" + query));
    }

    TEST (Pkce, ChallengeIsTheBase64UrlSha256OfTheVerifier)
    {
        // The example pair of RFC 7636, appendix B.
        EXPECT_EQ (makeCodeChallenge ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
                   "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    }

    TEST_F (OauthWorkflowTest, AThousandAuthorisationsHaveDistinctStatesAndWellFormedChallenges)
    {
        failWithServerError();
        std::set<std::string> states;
        std::array<int, pkceAlphabet.size()> seen {};
        for (int i = 0; i < 1000; ++i)
        {
            // Each round opens a further authorisation in the same workflow, so the pending file
            // gains a line each time.
            auto parameters = CurlUrl (openAuthorisation()).getQueryParameters();
            const auto& state = parameters["state"];
            ASSERT_EQ (state.size(), 64u);
            // Must come before the counting below: a character outside the alphabet would make
            // find() return npos and index far past the array.
            ASSERT_EQ (state.find_first_not_of (pkceAlphabet), std::string::npos) << state;
            // A SHA-256 has 256 bits and base64url carries 6 per character, so 43 characters are
            // needed when the padding is left off.
            ASSERT_EQ (parameters["code_challenge"].size(), 43u);
            states.insert (state);
            for (const auto c : state)
                ++seen[pkceAlphabet.find (c)];
        }
        EXPECT_EQ (states.size(), 1000u);
        // 64,000 draws: every character comes up, none far from its share of about 970.
        for (const auto count : seen)
            EXPECT_GT (count, 700);

        // Each line of the pending file holds a state, then the verifier whose challenge was sent.
        const auto lines = juce::StringArray::fromLines ((folder / "persistent/oauth").loadFileAsString());
        ASSERT_EQ (lines.size(), 1001); // the last line feed leaves an empty line
        const auto firstOpened = CurlUrl (opened.front()).getQueryParameters();
        EXPECT_EQ (lines[0].substring (0, 64).toStdString(), firstOpened.at ("state"));
        // The verifier itself is not in the URL, only its challenge, so the challenge is computed
        // again from the line and compared.
        EXPECT_EQ (makeCodeChallenge (lines[0].substring (64).toStdString()), firstOpened.at ("code_challenge"));
    }

    TEST_F (OauthWorkflowTest, TheAuthorisationUrlCarriesTheTenParametersInOrder)
    {
        failWithServerError();
        const auto url = openAuthorisation();

        EXPECT_EQ (CurlUrl (url).getPath(), "/api/v1/oidc/auth");
        EXPECT_THAT (queryNames (url),
                     ElementsAre ("state", "code_challenge", "grant_type", "scope", "client_id", "audience",
                                  "response_type", "redirect_uri", "prompt", "code_challenge_method"));
        // The spaces between the scopes must be sent as plus signs, so this looks at the raw URL
        // and not at decoded parameters.
        EXPECT_THAT (url, ::testing::HasSubstr ("&scope=openid+user+offline_access&"));
        auto parameters = CurlUrl (url).getQueryParameters();
        EXPECT_EQ (parameters["redirect_uri"], "app.tolvin://oidc/cb");
        EXPECT_EQ (parameters["audience"], parameters["client_id"]);
        EXPECT_EQ (parameters["code_challenge_method"], "S256");
        EXPECT_FALSE (cloudLog->contains (parameters["state"])) << "the query must not reach the log";
    }

    TEST_F (OauthWorkflowTest, ThePendingFileIsPrivateToTheUser)
    {
        failWithServerError();
        openAuthorisation();
        // The verifiers in the file are secrets, so neither the folder nor the file may grant
        // anything to the group or to others.
        EXPECT_EQ (modeOf (folder / "persistent"), 0700);
        EXPECT_EQ (modeOf (folder / "persistent/oauth"), 0600);
    }

    TEST (OauthPendingFile, LivesInTheUsersApplicationData)
    {
        TempFolder root;
        // Declared after the folder, so it is destroyed first and the variable no longer points
        // there when the folder goes.
        const ScopedEnvironmentVariable appData ("TOLVIN_LOCAL_APP_DATA_DIR",
                                                 root.get().getFullPathName().toStdString());
        EXPECT_EQ (OauthWorkflow::getDefaultPendingFile(), getUserAppDataDirectory().getChildFile ("persistent/oauth"));
        EXPECT_TRUE (OauthWorkflow::getDefaultPendingFile().isAChildOf (root.get()));
    }

    // A FIFO at its name would hold the redirect's hand-off for ever.
    TEST (OauthPendingFile, ANoRegularFileHoldsNoVerifierAndIsNotWaitedFor)
    {
        TempFolder root;
        const auto fifo = root / "oauth";
        // Opening a FIFO for reading normally blocks until a writer comes. The mode lets the user
        // read it, so a refusal must come from the file's kind and not from its permissions.
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_EQ (PendingAuthorisations (fifo).findVerifier (std::string (64, 's')), std::nullopt);
    }

    TEST_F (OauthWorkflowTest, EitherOfTwoOpenAuthorisationsIsAcceptedWithItsOwnVerifier)
    {
        failWithServerError();
        const auto first = openAuthorisation();
        const auto second = openAuthorisation();
        const auto lines = juce::StringArray::fromLines ((folder / "persistent/oauth").loadFileAsString());

        // Answers the older authorisation first: opening the second must not have made its state
        // invalid.
        workflow->handleBrowserCallback (redirectFor (first, "code-a"));
        const auto exchange = http.request (http.count() - 1);
        EXPECT_EQ (exchange.fields.at ("code"), "code-a");
        EXPECT_EQ (exchange.fields.at ("code_verifier"), lines[0].substring (64).toStdString());
        EXPECT_EQ (exchange.fields.at ("grant_type"), "authorization_code");
        EXPECT_EQ (exchange.fields.at ("redirect_uri"), "app.tolvin://oidc/cb");

        // The first exchange is still unanswered here, and the second redirect must nevertheless
        // send one with its own verifier.
        workflow->handleBrowserCallback (redirectFor (second, "code-b"));
        EXPECT_EQ (http.request (http.count() - 1).fields.at ("code_verifier"), lines[1].substring (64).toStdString());
        EXPECT_THAT (events(), ::testing::Contains (Event::TokenRequested));
    }

    TEST_F (OauthWorkflowTest, AnUnopenableBrowserFailsAndRecordsNothing)
    {
        failWithServerError();
        openerAnswers = false;
        workflow->login();

        EXPECT_EQ (notifications.back().outcome, Outcome::FailedToLaunchBrowser);
        EXPECT_TRUE (cloudLog->contains ("Oauth: Could not open external browser"));
        // An authorisation that never reached a browser can get no genuine redirect, so no state
        // may stay behind for it.
        EXPECT_FALSE ((folder / "persistent/oauth").exists());
    }

    /** Redirects that answer no authorisation this program opened. */
    struct HostileRedirectCase
    {
        std::string what;
        std::string query; ///< "{state}" stands for the pending state
        bool pending = true;
    };

    // Each query also carries an error or a code, so a state wrongly accepted would show as a
    // failure or a token request. The near misses catch loose matching: 63 characters would pass a
    // prefix search, 65 a comparison of only the first 64, and the verifier a search through the
    // whole line.
    const HostileRedirectCase hostileRedirects[] = {
        { "no state", "error=invalid_grant" },
        { "an empty state", "state=&error=invalid_request" },
        { "a one character state", "state=a&error=invalid_grant" },
        { "an unknown state", "state=" + std::string (64, 'x') + "&error=invalid_grant" },
        { "the state without its last character", "state={short}&error=invalid_grant" },
        { "the state with one more character", "state={state}x&error=invalid_grant" },
        { "the verifier of the line as state", "state={verifier}&error=invalid_grant" },
        { "no sign in pending", "state={state}&error=invalid_grant", false },
        { "a code with an unknown state", "state=" + std::string (64, 'y') + "&code=c" },
    };

    class HostileRedirectTest : public OauthWorkflowTest, public ::testing::WithParamInterface<HostileRedirectCase>
    {
    };

    TEST_P (HostileRedirectTest, IsLoggedAndChangesNothing)
    {
        const auto& c = GetParam();
        failWithServerError();
        const auto url = openAuthorisation();
        const auto state = CurlUrl (url).getQueryParameters().at ("state");
        // Taken before the file may be deleted below, as the replacement further down needs it in
        // any case.
        const auto verifier =
            juce::StringArray::fromLines ((folder / "persistent/oauth").loadFileAsString())[0].substring (64);
        // Leaves the state well formed and once genuine, but with no record of it.
        if (! c.pending)
            (folder / "persistent/oauth").deleteFile();
        // Counted after the sign-in was opened, so that only the effect of the redirect is
        // measured.
        const auto eventsBefore = notifications.size();
        const auto sentBefore = http.count();

        auto query = juce::String (c.query)
                         .replace ("{state}", state)
                         .replace ("{short}", state.substr (0, 63))
                         .replace ("{verifier}", verifier);
        workflow->handleBrowserCallback (CurlUrl ("app.tolvin://oidc/cb?" + query.toStdString()));

        EXPECT_EQ (notifications.size(), eventsBefore);
        EXPECT_EQ (http.count(), sentBefore);
        // The token that failWithServerError() stored must survive: an error such as invalid_grant
        // from a stranger must not sign the user out.
        EXPECT_EQ (storedToken(), "refresh-1") << "neither poisoned nor cleared";
        EXPECT_TRUE (cloudLog->contains ("Oauth: Ignored a browser redirect that answers no pending sign-in"));
    }

    INSTANTIATE_TEST_SUITE_P (OauthWorkflow, HostileRedirectTest, ::testing::ValuesIn (hostileRedirects),
                              NameFromWhat());

    /** Redirects of a pending authorisation that report a failure. */
    struct FailingRedirectCase
    {
        std::string what;
        std::string query;
        Outcome outcome;
        std::string logLine;
    };

    // The descriptions arrive form encoded: a plus sign stands for a space and %2B for a plus, so
    // "no%2B" is logged as "no+". An error without a description is logged as unknown, and a
    // redirect with neither error nor code still ends the attempt as a server error.
    const FailingRedirectCase failingRedirects[] = {
        { "an error the mapping does not know", "error=temporarily_unavailable", Outcome::ServerError,
          "Oauth: Failed (ServerError): unknown error" },
        { "invalid grant with a description", "error=invalid_grant&error_description=The+user+said+no%2B",
          Outcome::AuthenticationFailed, "Oauth: Failed (AuthenticationFailed): The user said no+" },
        { "a denial by the person", "error=access_denied&error_description=The+user+cancelled", Outcome::Cancelled,
          "Oauth: Sign-in cancelled in the browser: The user cancelled" },
        { "no code", "", Outcome::ServerError, "Oauth: Failed (ServerError): no code" },
    };

    class FailingRedirectTest : public OauthWorkflowTest, public ::testing::WithParamInterface<FailingRedirectCase>
    {
    };

    TEST_P (FailingRedirectTest, FailsWithTheMappedOutcome)
    {
        const auto& c = GetParam();
        failWithServerError();
        const auto url = openAuthorisation();
        workflow->handleBrowserCallback (redirectWith (url, c.query));

        // A denial by the person is a Failed event as well; only the outcome tells it from a real
        // failure.
        EXPECT_EQ (notifications.back().event, Event::Failed);
        EXPECT_EQ (notifications.back().outcome, c.outcome);
        EXPECT_TRUE (cloudLog->contains (c.logLine));
    }

    INSTANTIATE_TEST_SUITE_P (OauthWorkflow, FailingRedirectTest, ::testing::ValuesIn (failingRedirects),
                              NameFromWhat());

    TEST_F (OauthWorkflowTest, ARedirectWhileSignedInIsOutdated)
    {
        failWithServerError();
        const auto url = openAuthorisation();
        workflow->handleBrowserCallback (redirectFor (url));
        // Completes the exchange the redirect has just started, which signs the user in.
        http.answerLast (makeTokenReply());
        const auto sentBefore = http.count();

        // The very same redirect once more, as when the browser page is loaded again. It must
        // neither send a second exchange nor disturb the session.
        workflow->handleBrowserCallback (redirectFor (url));

        EXPECT_TRUE (cloudLog->contains ("Oauth: Received outdated state from browser."));
        EXPECT_EQ (http.count(), sentBefore);
        EXPECT_TRUE (workflow->isLoggedIn());
    }

    TEST_F (OauthWorkflowTest, AFailingRedirectWhileRefreshingIsOnlyLogged)
    {
        failWithServerError();
        const auto url = openAuthorisation();
        workflow->logoutInteractive(); // from Error: signed out at once
        // With a token stored, login() from the signed-out state refreshes; from the error state
        // it would open the browser instead.
        storeRefreshToken();
        workflow->login(); // refreshes interactively
        ASSERT_TRUE (workflow->isBusy());
        const auto eventsBefore = notifications.size();

        // The state is still pending from the earlier sign-in, so the redirect is recognised and
        // its error logged, but the refresh under way must go on undisturbed.
        workflow->handleBrowserCallback (redirectWith (url, "error=temporarily_unavailable"));

        EXPECT_EQ (notifications.size(), eventsBefore);
        EXPECT_TRUE (workflow->isBusy());
        EXPECT_TRUE (cloudLog->contains ("Oauth: Failed (ServerError): unknown error"));
    }
} // namespace
} // namespace tolvin::test
