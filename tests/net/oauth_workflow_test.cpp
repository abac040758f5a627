/*
 * Drives the sign-in workflow from outside: a test brings it into a phase, calls an operation or
 * answers a recorded request, then compares the notifications, request paths, stored token and
 * bearer. A table of phases and operations feeds one parameterised test, and a phase that means
 * waiting is made by leaving a request unanswered. Later tests swap the credential store for one
 * that cannot be read, one that refuses writes and one whose write blocks at a gate while other
 * calls are made. The last tests destroy the workflow before or during the delivery of its reply.
 */
#include "net/oauth_workflow.h"

#include "net/credential_store.h"
#include "net/web_settings.h"
#include "tests/net/oauth_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/time_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;
    using Outcome = OauthInterface::Outcome;
    using ::testing::ElementsAre;
    using ::testing::IsEmpty;

    constexpr const char* token = "/api/v1/oidc/token";
    // This path begins with the token path, so only a comparison of whole paths tells a revocation
    // from a refresh; a prefix match would accept either.
    constexpr const char* revocation = "/api/v1/oidc/token/revocation";

    /** Brings the fixture's workflow into one phase, a refresh token stored. */
    struct PhaseSetup
    {
        const char* name;
        // Runs before the test takes its baselines, so the events and requests made here are not
        // counted as the operation's.
        std::function<void (OauthWorkflowTest&)> enter;
    };

    // The workflow itself is not called, as it starts signed out. The stored token is what makes a
    // login refresh; without one, a silent login only reports LoggedOut.
    const PhaseSetup loggedOut { "LoggedOut", [] (OauthWorkflowTest& t) { t.storeRefreshToken(); } };
    const PhaseSetup loggedIn { "LoggedIn", [] (OauthWorkflowTest& t) { t.signIn(); } };
    // Reaches the phase through an error, because a login from there opens the browser even though
    // a silent one would not. The callback then sends the token request, which stays unanswered to
    // hold the phase. The refresh token is stored last, so one is present whatever the earlier
    // steps did to the store.
    const PhaseSetup requestingToken { "RequestingToken", [] (OauthWorkflowTest& t)
                                       {
                                           t.failWithServerError();
                                           t.workflow->handleBrowserCallback (
                                               OauthWorkflowTest::redirectFor (t.openAuthorisation()));
                                           t.storeRefreshToken();
                                       } };
    // The refresh request is left unanswered; answering it would end the phase.
    const PhaseSetup refreshingToken { "RefreshingToken", [] (OauthWorkflowTest& t)
                                       {
                                           t.storeRefreshToken();
                                           t.workflow->loginSilently();
                                       } };
    const PhaseSetup serverError { "Error", [] (OauthWorkflowTest& t) { t.failWithServerError(); } };
    // Shares its phase name with the server error but is a setup of its own, since a silent login
    // behaves differently after it: it sends a new refresh here and does nothing after a server
    // error.
    const PhaseSetup networkError { "Error", [] (OauthWorkflowTest& t)
                                    {
                                        t.storeRefreshToken();
                                        t.workflow->loginSilently();
                                        t.http.answerLast (makeTransferFailure (7));
                                    } };

    struct Operation
    {
        const char* name;
        // A pointer to a member function lets a table row choose the call; the test applies it to
        // the fixture's workflow with ->*. An operation with parameters would not fit this type.
        void (OauthWorkflow::*call)();
    };

    const Operation login { "login", &OauthWorkflow::login };
    const Operation loginSilently { "loginSilently", &OauthWorkflow::loginSilently };
    const Operation logoutInteractive { "logoutInteractive", &OauthWorkflow::logoutInteractive };
    const Operation logoutSilently { "logoutSilently", &OauthWorkflow::logoutSilently };

    // Rows may stop early: members left out take their defaults, which suit an operation that ends
    // with no request in flight and no page opened.
    struct PhaseOperationCase
    {
        std::string what;
        PhaseSetup phase;
        Operation operation;
        std::vector<Event> events;     ///< reported by the operation
        std::vector<std::string> sent; ///< the paths of the requests it sent
        std::size_t browserPages = 0;  ///< pages it opened
        // A row that expects no warning is still checked: the test then requires that neither log
        // holds a line with "Aborting".
        std::string warning;           ///< a fragment of the line it logged on "cloud" or "general"
        // True where a token request is still unanswered at the end, whether the operation sent it
        // or the setup did. Waiting for the user in the browser does not count: a login after an
        // error expects false.
        bool busyAfter = false;
    };

    const std::string interactiveAbort = "Oauth: Aborting interactive logout (flow in progress)";
    // The phase name must be spelled as the workflow logs it, since the test looks for the joined
    // text: "LoggedOut" gives "OauthWorkflow: Aborting non-interactive logout in phase:
    // LoggedOut".
    std::string silentAbort (const char* phase)
    {
        return std::string ("OauthWorkflow: Aborting non-interactive logout in phase: ") + phase;
    }

    // The rows copy the setups, operations and strings above while the program starts, and objects
    // in one source file are initialised in the order they are defined, so this table must stay
    // below them. A new phase needs a row for each of the four operations, plus one more wherever
    // the way it was reached changes the result, as with silent login after the two kinds of
    // error.
    const PhaseOperationCase phaseOperationCases[] = {
        { "login signed out refreshes interactively",
          loggedOut,
          login,
          { Event::RefreshStarted },
          { token },
          0,
          "",
          true },
        { "silent login signed out refreshes",
          loggedOut,
          loginSilently,
          { Event::RefreshStarted },
          { token },
          0,
          "",
          true },
        { "interactive logout signed out warns", loggedOut, logoutInteractive, {}, {}, 0, interactiveAbort },
        { "silent logout signed out logs the abort", loggedOut, logoutSilently, {}, {}, 0, silentAbort ("LoggedOut") },
        { "login signed in does nothing", loggedIn, login, {}, {}, 0, "" },
        { "silent login signed in does nothing", loggedIn, loginSilently, {}, {}, 0, "" },
        { "interactive logout signed in opens the sign out page",
          loggedIn,
          logoutInteractive,
          {},
          {},
          1,
          "Oauth: Logout launched in browser" },
        { "silent logout signed in revokes both tokens",
          loggedIn,
          logoutSilently,
          { Event::LoggedOut },
          { revocation, revocation },
          0,
          "" },
        { "login while requesting does nothing", requestingToken, login, {}, {}, 0, "", true },
        { "silent login while requesting does nothing", requestingToken, loginSilently, {}, {}, 0, "", true },
        { "interactive logout while requesting warns",
          requestingToken,
          logoutInteractive,
          {},
          {},
          0,
          interactiveAbort,
          true },
        { "silent logout while requesting logs the abort",
          requestingToken,
          logoutSilently,
          {},
          {},
          0,
          silentAbort ("RequestingToken"),
          true },
        { "login while refreshing does nothing", refreshingToken, login, {}, {}, 0, "", true },
        { "silent login while refreshing does nothing", refreshingToken, loginSilently, {}, {}, 0, "", true },
        { "interactive logout while refreshing warns",
          refreshingToken,
          logoutInteractive,
          {},
          {},
          0,
          interactiveAbort,
          true },
        { "silent logout while refreshing logs the abort",
          refreshingToken,
          logoutSilently,
          {},
          {},
          0,
          silentAbort ("RefreshingToken"),
          true },
        { "login after an error opens the browser", serverError, login, { Event::BrowserOpened }, {}, 1, "" },
        { "silent login after a server error does nothing", serverError, loginSilently, {}, {}, 0, "" },
        { "silent login after a network error refreshes",
          networkError,
          loginSilently,
          { Event::RefreshStarted },
          { token },
          0,
          "",
          true },
        { "interactive logout after an error signs out at once",
          serverError,
          logoutInteractive,
          { Event::LoggedOut },
          {},
          0,
          "" },
        { "silent logout after an error logs the abort",
          serverError,
          logoutSilently,
          {},
          {},
          0,
          silentAbort ("Error") },
    };

    // The fixture already is a Google Test fixture, so only the parameter interface is added;
    // TestWithParam would bring in a second Test base.
    class PhaseOperationTest : public OauthWorkflowTest, public ::testing::WithParamInterface<PhaseOperationCase>
    {
    };

    TEST_P (PhaseOperationTest, DoesWhatThePhaseAllows)
    {
        const auto& c = GetParam();
        c.phase.enter (*this);
        // Baselines are taken after the setup, so that only what the operation adds is compared.
        // For a silent logout while signed in, the paths from sentBefore on are exactly the two
        // revocations.
        const auto eventsBefore = notifications.size();
        const auto sentBefore = http.count();
        const auto pagesBefore = opened.size();
        // The setup may have logged lines of its own, which would satisfy or spoil the text checks
        // below.
        cloudLog->clear();
        generalLog->clear();

        (workflow.get()->*c.operation.call)();

        // Kept in one variable so that both iterators below come from the same vector.
        const auto all = events();
        EXPECT_EQ (std::vector<Event> (all.begin() + static_cast<std::ptrdiff_t> (eventsBefore), all.end()), c.events);
        EXPECT_EQ (http.paths (sentBefore), c.sent);
        EXPECT_EQ (opened.size() - pagesBefore, c.browserPages);
        if (! c.warning.empty())
            EXPECT_TRUE (cloudLog->contains (c.warning) || generalLog->contains (c.warning)) << c.warning;
        else
            EXPECT_FALSE (cloudLog->contains ("Aborting") || generalLog->contains ("Aborting"));
        EXPECT_EQ (workflow->isBusy(), c.busyAfter);
    }

    // Test names are made from the row texts and Google Test requires them to be unique within a
    // suite, so two rows must not share a text.
    INSTANTIATE_TEST_SUITE_P (OauthWorkflow, PhaseOperationTest, ::testing::ValuesIn (phaseOperationCases),
                              NameFromWhat());

    TEST_F (OauthWorkflowTest, SilentLoginWithoutStoredTokenReportsLoggedOutOnce)
    {
        workflow->loginSilently();
        // ElementsAre matches the whole list, so a second LoggedOut from this repeated call would
        // fail the test.
        workflow->loginSilently();

        EXPECT_THAT (events(), ElementsAre (Event::LoggedOut));
        EXPECT_EQ (http.count(), 0u);
    }

    // Without a keyring nothing can be known to be stored: the start is signed out, with no failure.
    TEST_F (OauthWorkflowTest, SilentLoginWithAnUnreadableKeyringReportsLoggedOut)
    {
        class UnreadableStore : public MemoryCredentialStore
        {
        public:
            CredentialOrError read (const std::string&, const std::string&) override
            {
                // An error other than a missing entry: the store may hold a token, but the
                // workflow cannot learn of it.
                return make_error_code (Credential::ErrorCode::forbidden);
            }
        } unreadable;
        OauthWorkflow other (http, unreadable, folder / "oauth", {}, clock);
        std::vector<OauthInterface::Notification> seen;
        other.setCallback ([&] (auto n) { seen.push_back (n); });

        other.loginSilently();

        // Stops the test here on any other count, since the next line indexes the first element.
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_EQ (seen[0].event, Event::LoggedOut);
        EXPECT_EQ (http.count(), 0u);
        EXPECT_TRUE (cloudLog->contains ("Oauth: The keyring could not be read; starting signed out"));
    }

    TEST_F (OauthWorkflowTest, EveryLogoutRemovesTheApiBearerToken)
    {
        const auto api = getWebSettings().apiBase;
        signIn();
        // Makes sure there is a bearer to remove; otherwise the check after the logout could pass
        // without anything having been removed.
        ASSERT_EQ (http.bearerToken (api), "access-2");

        workflow->logoutSilently();
        EXPECT_EQ (http.bearerToken (api), "");

        // A Logout that changes no phase (signed out already) removes it too.
        http.setBearerToken (api, "left-over");
        // The logout above left no stored token, so this silent login ends in another LoggedOut
        // instead of a request.
        workflow->loginSilently();
        EXPECT_EQ (http.bearerToken (api), "");
    }

    TEST_F (OauthWorkflowTest, TokensArrivingStoreTheRefreshTokenSetTheBearerAndDeleteThePendingFile)
    {
        // A login after an error opens the browser, which gives this test an authorisation to
        // complete.
        failWithServerError();
        const auto url = openAuthorisation();
        const auto pendingFile = folder / "persistent/oauth";
        // The file must exist at this point, or its absence at the end would prove nothing.
        ASSERT_TRUE (pendingFile.existsAsFile());

        workflow->handleBrowserCallback (redirectFor (url));
        // Carries a refresh token unlike the fixture's usual "refresh-1", so the stored value
        // shows that this reply was written.
        http.answerLast (makeTokenReply ("refresh-new"));

        EXPECT_TRUE (workflow->isLoggedIn());
        EXPECT_EQ (storedToken(), "refresh-new");
        EXPECT_EQ (http.bearerToken (getWebSettings().apiBase), "access-2");
        EXPECT_FALSE (pendingFile.exists());
        EXPECT_EQ (events().back(), Event::LoggedIn);
    }

    TEST_F (OauthWorkflowTest, TokensThatCannotBeStoredFailWithTokenNotWritten)
    {
        class RefusingStore : public MemoryCredentialStore
        {
        public:
            bool write (const std::string&, const std::string&, const std::string&) override { return false; }
        } refusing;
        // The qualified call bypasses the refusing override, so that a token is there to refresh
        // with. Without it the silent login would report LoggedOut and never get as far as
        // writing.
        ASSERT_TRUE (refusing.MemoryCredentialStore::write (Credential::applicationName, Credential::credentialName,
                                                            "refresh-1"));
        OauthWorkflow other (http, refusing, folder / "oauth", {}, clock);
        std::vector<OauthInterface::Notification> seen;
        other.setCallback ([&] (auto n) { seen.push_back (n); });

        other.loginSilently();
        // The reply itself is good; the failure comes only from the store's false.
        http.answerLast (makeTokenReply());

        ASSERT_FALSE (seen.empty());
        EXPECT_EQ (seen.back().event, Event::Failed);
        EXPECT_EQ (seen.back().outcome, Outcome::TokenNotWritten);
        // Tokens that could not be stored are not put to use either: the API gets no bearer from
        // them.
        EXPECT_EQ (http.bearerToken (getWebSettings().apiBase), "");
    }

    /** A store whose writes wait while its gate is closed, as a keyring's
        round trip over D-Bus can take seconds. */
    class GatedStore : public MemoryCredentialStore
    {
    public:
        bool write (const std::string& application, const std::string& credential, const std::string& text) override
        {
            {
                std::unique_lock lock (mutex);
                // With the gate open, the count rises and falls under one hold of the lock, so
                // waitForWriter does not see a write that merely passes through. With it closed,
                // the count stays at 1 while wait releases the lock.
                ++waiting;
                // One condition variable serves both the blocked writer and the test waiting for
                // it, so all waiters are woken and each checks its own predicate.
                changed.notify_all();
                changed.wait (lock, [this] { return open; });
                --waiting;
            }
            // Runs after the lock is released, so the gate's mutex is not held during the actual
            // write.
            return MemoryCredentialStore::write (application, credential, text);
        }

        void setOpen (bool shouldBeOpen)
        {
            const std::scoped_lock lock (mutex);
            open = shouldBeOpen;
            changed.notify_all();
        }

        /** Waits until a write waits at the closed gate; false when none came in time. */
        bool waitForWriter()
        {
            std::unique_lock lock (mutex);
            // The time limit turns a write that never comes into a failed assertion instead of a
            // test that hangs. The predicate also covers a writer that arrived before this call.
            return changed.wait_for (lock, std::chrono::seconds (30), [this] { return waiting > 0; });
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        // Starts open so that the first token can be saved from the test's own thread.
        bool open = true;
        int waiting = 0;
    };

    /** A workflow over a gated store, signed in silently and answered with
        tokens on a thread of its own, whose store write then waits at the
        closed gate. */
    class BlockedStoreTest : public OauthWorkflowTest
    {
    public:
        // The order matters: the first token is saved and the refresh sent while the gate is open,
        // then the gate is closed, and only then does the reply arrive. Closing it sooner would
        // block the save on this thread, with nobody left to open it.
        void SetUp() override
        {
            OauthWorkflowTest::SetUp();
            ASSERT_TRUE (saveRefreshToken (gated, "refresh-1"));
            gatedWorkflow.emplace (
                http, gated, folder / "gated/oauth", [] (const char*) { return true; }, clock);
            gatedWorkflow->setCallback (
                [this] (OauthInterface::Notification notification)
                {
                    // Notifications can arrive on the reply's thread while the test reads the
                    // list, so both sides take this mutex.
                    const std::scoped_lock lock (heardMutex);
                    heard.push_back (notification.event);
                });
            gatedWorkflow->loginSilently();
            gated.setOpen (false);
            // Needs its own thread because the reply is handled, store write included, inside
            // answerLast, which returns only after the gate opens.
            replyThread = std::thread ([this] { http.answerLast (makeTokenReply ("refresh-2")); });
            // From here on the reply is known to be halfway through: accepted, with its token not
            // yet stored.
            ASSERT_TRUE (gated.waitForWriter());
        }

        void TearDown() override
        {
            // Must come before the join, which would otherwise wait for ever on a write stuck at
            // the gate after a failed test.
            gated.setOpen (true);
            // False when the test has already joined through releaseTheWrite, or when SetUp failed
            // before starting the thread.
            if (replyThread.joinable())
                replyThread.join();
            // Destroyed before the base's TearDown because the workflow was built on the fixture's
            // http and clock.
            gatedWorkflow.reset();
            OauthWorkflowTest::TearDown();
        }

        /** Runs the calls while the write waits; false when they waited for it (the gate is then opened). */
        bool answersAtOnce (std::function<void()> calls)
        {
            // The last argument frees calls stuck behind the write once the limit has passed, so
            // the test fails instead of hanging.
            return endsWithin (std::chrono::seconds (10), std::move (calls), [this] { gated.setOpen (true); });
        }

        /** Lets the write through and waits for the reply's thread. */
        void releaseTheWrite()
        {
            gated.setOpen (true);
            // Once joined, the reply has been handled in full, so the checks that follow need no
            // waiting. Call this once per test: joining a thread again throws.
            replyThread.join();
        }

        std::vector<Event> heardEvents()
        {
            // Returns a copy made under the lock, so the caller can examine it while more events
            // arrive.
            const std::scoped_lock lock (heardMutex);
            return heard;
        }

        GatedStore gated;
        // Optional, so that SetUp can build it after the base's SetUp and TearDown can destroy it
        // at a chosen point.
        std::optional<OauthWorkflow> gatedWorkflow;
        std::thread replyThread;
        std::mutex heardMutex;
        std::vector<Event> heard;
    };

    // The phase changes before the write and the announcement follows it: isLoggedIn is already
    // true at the gate, while listeners have heard only RefreshStarted. LoggedIn joins the list
    // after the release.
    TEST_F (BlockedStoreTest, TheStateAndASecondSignInAnswerWhileTheTokenIsWritten)
    {
        const auto sentBefore = http.count();
        // Both variables start as the opposite of what is expected, so they fail the checks if the
        // calls never set them.
        bool loggedIn = false;
        bool busy = true;
        EXPECT_TRUE (answersAtOnce (
            [&]
            {
                loggedIn = gatedWorkflow->isLoggedIn();
                busy = gatedWorkflow->isBusy();
                gatedWorkflow->login();
                gatedWorkflow->loginSilently();
            }))
            << "the workflow waited for the store";
        EXPECT_TRUE (loggedIn);
        EXPECT_FALSE (busy);
        EXPECT_EQ (http.count(), sentBefore) << "a second sign-in started while signed in";
        EXPECT_THAT (heardEvents(), ElementsAre (Event::RefreshStarted)) << "told before the token was stored";

        releaseTheWrite();

        EXPECT_TRUE (gatedWorkflow->isLoggedIn());
        EXPECT_THAT (heardEvents(), ElementsAre (Event::RefreshStarted, Event::LoggedIn));
        EXPECT_EQ (storedTokenOf (gated), "refresh-2");
        EXPECT_EQ (http.bearerToken (getWebSettings().apiBase), "access-2");
        EXPECT_TRUE (gatedWorkflow->getSecondsUntilRefresh().has_value());
    }

    // The sign-out overtakes the write: it returns while "refresh-2" is still at the gate, so the
    // late write must not leave that token behind in the store.
    TEST_F (BlockedStoreTest, ASignOutWhileTheTokenIsWrittenRevokesTheNewTokenAndClearsTheStore)
    {
        const auto sentBefore = http.count();
        EXPECT_TRUE (answersAtOnce ([this] { gatedWorkflow->logoutSilently(); }))
            << "the sign-out waited for the store";

        releaseTheWrite();

        EXPECT_FALSE (gatedWorkflow->isLoggedIn());
        ASSERT_FALSE (heardEvents().empty());
        EXPECT_EQ (heardEvents().back(), Event::LoggedOut);
        // storedTokenOf gives this text in place of a token when there is no entry, so neither
        // "refresh-1" nor "refresh-2" is left.
        EXPECT_EQ (storedTokenOf (gated), "Credential doesn't exist yet");
        EXPECT_EQ (http.bearerToken (getWebSettings().apiBase), "");
        // An assertion, because the next line looks at the second of these two requests.
        ASSERT_EQ (http.paths (sentBefore), (std::vector<std::string> { revocation, revocation }));
        // The store still held "refresh-1" when the sign-out was called, but the refresh had
        // already exchanged it; revoking that one would leave the new token usable.
        EXPECT_EQ (http.request (sentBefore + 1).fields["token"], "refresh-2") << "the spent token was revoked";
    }

    TEST (OauthOutcomeNames, NameEveryOutcomeAndUnknownValues)
    {
        // Plain numbers instead of enumerators, so a changed order of the enumeration fails too.
        // 10 and -1 lie just outside the named range.
        const std::pair<int, const char*> names[] = { { 0, "NoError" },
                                                      { 1, "TokenInaccessible" },
                                                      { 2, "TokenNotWritten" },
                                                      { 3, "NetworkError" },
                                                      { 4, "ServerError" },
                                                      { 5, "FailedToLaunchBrowser" },
                                                      { 6, "AuthenticationFailed" },
                                                      { 7, "StateMismatch" },
                                                      { 8, "BadApiUsage" },
                                                      { 9, "Cancelled" },
                                                      { 10, "Unknown Error" },
                                                      { -1, "Unknown Error" } };
        for (const auto& [value, name] : names)
            EXPECT_EQ (OauthInterface::outcomeName (static_cast<Outcome> (value)), name) << value;
    }

    TEST_F (OauthWorkflowTest, AReplyAfterTheWorkflowIsGoneOnlyStoresItsRefreshToken)
    {
        storeRefreshToken();
        workflow->loginSilently();
        workflow->login(); // does nothing while refreshing
        // Taken after the login that should send nothing, so it is the refresh's index only if
        // that call really added no request.
        const auto refresh = http.count() - 1;
        workflow.reset();
        // Drops what was reported before the destruction, so anything found later came from the
        // late reply.
        notifications.clear();

        http.answer (refresh, makeTokenReply ("refresh-late"));

        EXPECT_EQ (storedToken(), "refresh-late");
        EXPECT_THAT (notifications, IsEmpty());
        EXPECT_EQ (http.bearerToken (getWebSettings().apiBase), "");
    }

    TEST_F (OauthWorkflowTest, DestructionAndAReplyBeingDispatchedExcludeEachOther)
    {
        // The reply runs on another thread while the workflow goes: it either
        // reaches the workflow whole (its notification) or finds it gone and only
        // stores the token, never a workflow half destroyed.
        for (int round = 0; round < 200; ++round)
        {
            storeRefreshToken();
            workflow->loginSilently();
            // Holds the thread back until it is running, so that its start-up time does not decide
            // the race between the reply and the reset.
            std::atomic<bool> go { false };
            std::thread replyThread (
                [&]
                {
                    while (! go.load())
                        std::this_thread::yield();
                    http.answerLast (makeTokenReply ("refresh-" + std::to_string (round)));
                });
            go = true;
            workflow.reset();
            // The token can be read only after the join; before that the reply may still be
            // writing it.
            replyThread.join();
            // The round number ties the token to its reply: round 7 must leave "refresh-7", not
            // the token stored at its start or the one from round 6.
            ASSERT_EQ (storedToken(), "refresh-" + std::to_string (round));
            // The reset left no workflow, and the next round needs a new one to sign in with.
            makeWorkflow();
        }
    }

    TEST_F (OauthWorkflowTest, AFailingReplyAfterTheWorkflowIsGoneLeavesTheTokenAlone)
    {
        storeRefreshToken();
        workflow->loginSilently();
        workflow.reset();

        // In OAuth, invalid_grant means the refresh token was not accepted. Even so, a reply
        // without its workflow must not remove the stored one.
        http.answerLast (makeReply (400, "application/json", R"({"error":"invalid_grant"})"));

        EXPECT_EQ (storedToken(), "refresh-1");
    }
} // namespace
} // namespace tolvin::test
