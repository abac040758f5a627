#include "net/oauth_workflow.h"

#include "net/credential_store.h"
#include "net/scripted_browser.h"
#include "net/web_services.h"
#include "tests/net/oauth_fixture.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/standin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;
    using Outcome = OauthInterface::Outcome;
    using ::testing::UnorderedElementsAre;

    // A wait ends as soon as its condition holds, so this generous limit is used up only when
    // something expected does not happen.
    constexpr auto waitLimit = std::chrono::seconds (60);

    /** The notifications of a workflow, which come on the HTTP thread too. */
    class NotificationLog
    {
    public:
        void add (OauthInterface::Notification notification)
        {
            const std::scoped_lock lock (mutex);
            seen.push_back (notification);
            changed.notify_all();
        }

        /** Waits until the event was reported after the first `from` notifications; returns it. */
        std::optional<OauthInterface::Notification> waitFor (Event event, std::size_t from = 0)
        {
            // `from` should be a `size()` read before the action, since the event may be logged
            // before this wait begins. The condition is tested before sleeping, so such an event
            // is returned at once. After a timeout the result is empty.
            std::unique_lock lock (mutex);
            std::optional<OauthInterface::Notification> found;
            changed.wait_for (lock, waitLimit,
                              [&]
                              {
                                  // Goes through the whole range without stopping, so of several
                                  // matches the latest is returned.
                                  for (auto i = from; i < seen.size(); ++i)
                                      if (seen[i].event == event)
                                          found = seen[i];
                                  return found.has_value();
                              });
            return found;
        }

        std::size_t size()
        {
            const std::scoped_lock lock (mutex);
            return seen.size();
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<OauthInterface::Notification> seen;
    };

    /** Polls until the predicate holds or the limit passed; returns its last value. */
    bool eventually (const std::function<bool()>& predicate)
    {
        // The steady clock does not jump when the system time is changed. The predicate runs at
        // least once, and once more after the last sleep.
        const auto end = std::chrono::steady_clock::now() + waitLimit;
        while (! predicate())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    /** A workflow over the program's HTTP context against one stand-in of the
        suite, with the scripted browser, an in-memory store and the manual clock. */
    class OauthStandinTest : public ::testing::Test
    {
    public:
        // OauthKeyringTest inherits this pair, so gtest runs it once for each of the two suites
        // and each gets a server of its own.
        static void SetUpTestSuite() { standin = std::make_unique<Standin>(); }
        static void TearDownTestSuite() { standin.reset(); }

        void SetUp() override
        {
            // The server outlives the single test. A fault without a count, such as the one that
            // refuses every revocation, would otherwise still act in the next test.
            standin->clearFaults();
            standin->clearLog();
            makeWorkflow();
        }

        void TearDown() override
        {
            // The workflow ends while its HTTP context is still in operation; only then is the
            // context asked to stop. After a skipped SetUp the pointer is null and the reset does
            // nothing.
            workflow.reset();
            running.stopSource.request_stop();
        }

        void makeWorkflow()
        {
            // A test may call this again to act as a new run of the program: store, pending file
            // path, clock and HTTP context stay the same. The new workflow is built before the old
            // one is destroyed, and both report into the same log, so a later wait needs a fresh
            // mark.
            workflow = std::make_unique<OauthWorkflow> (
                running.http, store, folder / "persistent/oauth",
                [this] (const char* url) { return browser.open (url); }, clock);
            workflow->setCallback ([this] (auto notification) { notifications.add (notification); });
        }

        /** Signs in through the stand-in's page, as a person would in the browser. */
        void signInThroughTheBrowser()
        {
            // One mark serves both waits, so the events of an earlier sign-in do not count. A
            // failing ASSERT leaves only this helper, not the test that called it.
            const auto from = notifications.size();
            workflow->login();
            ASSERT_TRUE (notifications.waitFor (Event::BrowserOpened, from));
            const auto redirect = browser.takeRedirect();
            ASSERT_TRUE (redirect);
            workflow->handleBrowserCallback (CurlUrl (*redirect));
            ASSERT_TRUE (notifications.waitFor (Event::LoggedIn, from));
        }

        std::vector<StandinRequest> requestsTo (const std::string& path) const
        {
            std::vector<StandinRequest> found;
            for (auto& request : standin->requests())
                if (request.path == path)
                    found.push_back (request);
            return found;
        }

        std::string storedToken() { return storedTokenOf (store); }

        HttpReply whoami()
        {
            // Goes through the same context as the workflow, so the reply shows which bearer token
            // that context currently sends.
            return running.http.sendSync (HttpRequest (HttpRequest::Method::Get, makeApiUrl (apiPath::whoami)));
        }

        /** The suite's store: one in memory unless a real keyring runs around the tests. */
        static std::unique_ptr<CredentialStore> makeStore()
        {
            if (runsInKeyring())
                return makePlatformCredentialStore();
            return std::make_unique<MemoryCredentialStore>();
        }

        /** True inside tests/support/with_keyring.sh. */
        static bool runsInKeyring()
        {
            return juce::SystemStats::getEnvironmentVariable ("TOLVIN_TEST_KEYRING", {}) == "1";
        }

        static std::unique_ptr<Standin> standin;
        // These read the server's addresses while the fixture is constructed, so `standin` must
        // exist by then, which SetUpTestSuite ensures. Declaration order matters from here on: the
        // variables are set before the HTTP context is built, and in destruction `running` goes
        // before the notifications, the clock and the store that its callbacks may use.
        ScopedEnvironmentVariable api { "TOLVIN_API_BASE", standin->api() };
        ScopedEnvironmentVariable accounts { "TOLVIN_ACCOUNTS_BASE", standin->accounts() };
        TempFolder folder;
        std::unique_ptr<CredentialStore> ownedStore = makeStore();
        // Refers to what `ownedStore` points at, so it must be declared after it.
        CredentialStore& store = *ownedStore;
        ManualOauthClock clock;
        LogCapture cloudLog { getCloudLogger() };
        NotificationLog notifications;
        /** After the capture, so that it hears every line of the HTTP thread. */
        RunningHttpContext running;
        ScriptedBrowser browser { running.http };
        std::unique_ptr<OauthWorkflow> workflow;
    };

    std::unique_ptr<Standin> OauthStandinTest::standin;

    const std::string tokenPath = "/api/v1/oidc/token";
    const std::string revocationPath = "/api/v1/oidc/token/revocation";

    TEST_F (OauthStandinTest, SignInThroughTheBrowserThenSilentlyInANewWorkflow)
    {
        signInThroughTheBrowser();
        EXPECT_EQ (whoami().status, 200) << "the API accepts the new access token";
        const auto firstToken = storedToken();
        EXPECT_FALSE (firstToken.empty());

        makeWorkflow(); // a new run of the program, the same store
        // Read after the first sign-in, whose `LoggedIn` would otherwise satisfy the wait below.
        const auto from = notifications.size();
        workflow->loginSilently();
        ASSERT_TRUE (notifications.waitFor (Event::LoggedIn, from));
        EXPECT_NE (storedToken(), firstToken) << "the refresh token is spent and replaced";
        // The log was last cleared in SetUp, so the one request counted here belongs to the first
        // sign-in.
        EXPECT_EQ (requestsTo ("/api/v1/oidc/auth").size(), 1u) << "no browser the second time";
    }

    /** The same against the desktop's keyring, run by CTest inside with_keyring.sh. */
    class OauthKeyringTest : public OauthStandinTest
    {
    public:
        void SetUp() override
        {
            // The skip returns from SetUp, so no workflow is built and the test body does not run;
            // TearDown still does.
            if (! runsInKeyring())
                GTEST_SKIP() << "needs a keyring (tests/support/with_keyring.sh)";
            OauthStandinTest::SetUp();
        }
    };

    TEST_F (OauthKeyringTest, SignInKeepsTheTokenInTheKeyringForTheNextRunAndSignOutRemovesIt)
    {
        signInThroughTheBrowser();

        // The next run of the program has a store of its own over the same keyring.
        auto nextRun = makePlatformCredentialStore();
        ASSERT_TRUE (std::holds_alternative<std::string> (loadRefreshToken (*nextRun)));
        // Only silent calls follow, so no browser opener is given.
        OauthWorkflow next (running.http, *nextRun, folder / "persistent/oauth", {}, clock);
        NotificationLog nextNotifications;
        next.setCallback ([&] (auto notification) { nextNotifications.add (notification); });
        next.loginSilently();
        ASSERT_TRUE (nextNotifications.waitFor (Event::LoggedIn));

        next.logoutSilently();
        // Yet another store is opened, so the answer comes from the keyring and not from anything
        // `nextRun` may hold. `std::get` throws if a token is still found.
        EXPECT_EQ (std::get<std::error_code> (loadRefreshToken (*makePlatformCredentialStore())),
                   Credential::ErrorCode::doesNotExistYet);
    }

    TEST_F (OauthStandinTest, LogoutRevokesBothTokensAfterReportingAndTheApiGetsNoBearer)
    {
        signInThroughTheBrowser();
        standin->clearLog();
        // The revocations are answered late, so that the report must come first.
        standin->addFault ({ .kind = "trickle",
                             .path = revocationPath,
                             .count = 2,
                             .parameters = { { "delay", 0.5 }, { "bytes", 1000 } } });
        const auto from = notifications.size();

        workflow->logoutSilently();

        // Reported within the call, while the revocations still wait for their replies.
        EXPECT_EQ (notifications.size(), from + 1);
        EXPECT_TRUE (notifications.waitFor (Event::LoggedOut, from));
        // A request that was sent may not have reached the server yet, hence the polling.
        ASSERT_TRUE (eventually ([this] { return requestsTo (revocationPath).size() == 2; }));
        std::vector<std::string> hints;
        for (const auto& request : requestsTo (revocationPath))
            hints.push_back (CurlUrl ("http://x/?" + request.body).getQueryParameters()["token_type_hint"]);
        EXPECT_THAT (hints, UnorderedElementsAre ("access_token", "refresh_token"));

        const auto reply = whoami();
        EXPECT_EQ (reply.status, 401);
        const auto seen = requestsTo ("/api/v1/users/whoami");
        ASSERT_FALSE (seen.empty());
        // The 401 alone could also come from a revoked token that is still being sent; the missing
        // header shows that the client dropped it.
        EXPECT_FALSE (seen.back().header ("Authorization").has_value());
    }

    TEST_F (OauthStandinTest, InvalidGrantToASilentRefreshPoisonsAndToAnInteractiveOneOpensTheBrowser)
    {
        ASSERT_TRUE (saveRefreshToken (store, "never-issued"));
        workflow->loginSilently();
        const auto failed = notifications.waitFor (Event::Failed);
        ASSERT_TRUE (failed);
        EXPECT_EQ (failed->outcome, Outcome::AuthenticationFailed);
        EXPECT_EQ (storedToken(), "Refresh token poisoned");

        // Replaces the poisoned record left by the first half. With a new workflow as well, the
        // interactive attempt starts from the same state as the silent one did.
        ASSERT_TRUE (saveRefreshToken (store, "never-issued"));
        makeWorkflow();
        const auto from = notifications.size();
        workflow->login();
        EXPECT_TRUE (notifications.waitFor (Event::BrowserOpened, from));
        EXPECT_TRUE (browser.takeRedirect().has_value());
    }

    TEST_F (OauthStandinTest, ARevocationRefusedSixTimesIsLoggedOnce)
    {
        signInThroughTheBrowser();
        standin->clearLog();
        // No count is given, and the fault has to last for twelve refusals: two tokens with six
        // attempts each.
        standin->addFault ({ .kind = "status", .path = revocationPath, .parameters = { { "status", 400 } } });

        workflow->logoutSilently();
        for (const auto delay : { 30, 60, 120, 240, 480 })
        {
            // Both revocations must be waiting before time moves. If only one were, the other
            // would ask for its delay at the later time, and the two would no longer fall due
            // together in the next round.
            ASSERT_TRUE (eventually ([&] { return clock.waitingDelays().size() == 2; })) << delay;
            EXPECT_EQ (clock.waitingDelays(), std::vector<int> ({ delay * 1000, delay * 1000 }));
            clock.advance (delay * 1000);
        }
        // The last refusals leave nothing on the clock to wait for, so the end is recognised by
        // the two log lines and the 2 x 6 = 12 requests.
        ASSERT_TRUE (eventually (
            [this]
            { return cloudLog.count ("Oauth: Unable to revoke") == 2 && requestsTo (revocationPath).size() == 12; }));
        EXPECT_EQ (cloudLog.count ("Oauth: Unable to revoke access_token"), 1);
        EXPECT_EQ (cloudLog.count ("Oauth: Unable to revoke refresh_token"), 1);
    }

    TEST_F (OauthStandinTest, AnHtmlReplyOf503ArmsTheRetry)
    {
        signInThroughTheBrowser();
        makeWorkflow();
        // A check before the refresh makes the checks responsible for the timers, so the retry
        // follows the manual clock and not real time.
        workflow->checkTimers (10.0);
        standin->clearLog();
        standin->addFault (
            { .kind = "status",
              .path = tokenPath,
              .count = 1,
              .parameters = { { "status", 503 }, { "body", "<html>down</html>" }, { "content_type", "text/html" } } });
        const auto from = notifications.size();
        workflow->loginSilently();
        const auto failed = notifications.waitFor (Event::Failed, from);
        ASSERT_TRUE (failed);
        EXPECT_EQ (failed->outcome, Outcome::NetworkError);
        EXPECT_TRUE (cloudLog.contains ("Oauth: Retrying in 10s"));

        // The stand-in spends the token of a request it answers with a fault,
        // so what counts here is that the retry asks again.
        const auto failedAt = notifications.size();
        // At 9 s the retry is still 1 s away, outside the check's window of 0.5 s. At 10 s it is
        // due and fires.
        clock.advance (9'000);
        workflow->checkTimers (0.5);
        EXPECT_EQ (requestsTo (tokenPath).size(), 1u);
        clock.advance (1'000);
        workflow->checkTimers (0.5);
        EXPECT_TRUE (notifications.waitFor (Event::RefreshStarted, failedAt));
        EXPECT_TRUE (eventually ([this] { return requestsTo (tokenPath).size() == 2; }));
    }
} // namespace
} // namespace tolvin::test
