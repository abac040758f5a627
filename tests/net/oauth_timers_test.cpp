/*
 * Checks when the retry and refresh timers fire, with time moved by hand and requests answered by
 * the test. `checkTimers` takes a window in seconds and fires a timer due in less than that; one
 * due in exactly the window is left for a later check. Before the first check the JUCE timer is in
 * charge, afterwards the checks are. Firing is seen from outside as one more request in the
 * recording context, so the tests compare request counts before and after.
 */
#include "tests/net/oauth_fixture.h"

#include <gtest/gtest.h>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;

    /** Fixture: a silent refresh that failed on the network, arming the retry for 10 s. */
    class OauthRetryTimerTest : public OauthWorkflowTest
    {
    public:
        void SetUp() override
        {
            OauthWorkflowTest::SetUp();
            storeRefreshToken();
            workflow->loginSilently();
            http.answerLast (makeTransferFailure (7));
            // Taken after the failed refresh, so `refreshesSent` starts at zero and counts only
            // what a timer sends.
            refreshesBefore = http.count();
        }

        std::size_t refreshesSent() const { return http.count() - refreshesBefore; }

        std::size_t refreshesBefore = 0;
    };

    TEST_F (OauthRetryTimerTest, ANetworkFailureArmsTheRetryForTenSeconds)
    {
        EXPECT_TRUE (cloudLog->contains ("Oauth: Retrying in 10s"));

        workflow->checkTimers (10.0); // due in exactly 10 s: not yet
        EXPECT_EQ (refreshesSent(), 0u);

        // Now the retry is due in 9.5 s, less than the window of 10 s.
        clock.advance (500);
        workflow->checkTimers (10.0);
        EXPECT_EQ (refreshesSent(), 1u);
        EXPECT_EQ (events().back(), Event::RefreshStarted);

        workflow->checkTimers (10.0);
        EXPECT_EQ (refreshesSent(), 1u) << "a timer fires once";
    }

    TEST_F (OauthRetryTimerTest, ATimerTheJuceTimerFiredDoesNotFireAgainAtTheFirstCheck)
    {
        // Stands for the JUCE timer running out by itself. It has to disarm the retry, or the
        // check 20 s later would find it overdue and send a second request.
        workflow->timerCallback (OauthWorkflow::retryTimer);
        EXPECT_EQ (refreshesSent(), 1u);

        clock.advance (20'000);
        workflow->checkTimers (10.0);
        EXPECT_EQ (refreshesSent(), 1u);
    }

    TEST_F (OauthRetryTimerTest, AnOverdueTimerFiresAtAnyCheck)
    {
        // The retry is 50 s overdue, so even a window of zero catches it.
        clock.advance (60'000);
        workflow->checkTimers (0.0);
        EXPECT_EQ (refreshesSent(), 1u);
    }

    /** How the lifetime of a token reply sets the refresh timer. */
    struct RefreshCase
    {
        const char* expiresIn;
        // The lifetime less 60 s: 3600 gives 3540, while 60 leaves nothing and arms no timer.
        double firesAfterSeconds; ///< 0: never
        const char* logged;
    };

    class OauthRefreshTimerTest : public OauthWorkflowTest, public ::testing::WithParamInterface<RefreshCase>
    {
    };

    TEST_P (OauthRefreshTimerTest, RefreshesAMinuteBeforeTheTokenExpires)
    {
        const auto& c = GetParam();
        workflow->checkTimers (10.0); // the checks take the timers over
        storeRefreshToken();
        workflow->loginSilently();
        http.answerLast (makeTokenReply ("refresh-2", c.expiresIn));
        ASSERT_TRUE (workflow->isLoggedIn());
        EXPECT_TRUE (cloudLog->contains (c.logged)) << ::testing::PrintToString (cloudLog->texts());
        const auto sent = http.count();

        // An unarmed timer has no value, which reads as 0 here and so matches the rows that never
        // fire.
        EXPECT_EQ (workflow->getSecondsUntilRefresh().value_or (0.0), c.firesAfterSeconds);
        if (c.firesAfterSeconds <= 0.0)
        {
            // 2^40 ms is close to 35 years, far beyond any wait in the table.
            clock.advance (std::int64_t (1) << 40);
            workflow->checkTimers (10.0);
            EXPECT_EQ (http.count(), sent);
            return;
        }
        // A check finding it due in exactly its window leaves it; one later fires it.
        clock.advance (static_cast<std::int64_t> (c.firesAfterSeconds * 1000.0) - 10'000);
        workflow->checkTimers (10.0);
        EXPECT_EQ (http.count(), sent);
        clock.advance (1);
        workflow->checkTimers (10.0);
        EXPECT_EQ (http.count(), sent + 1);
        EXPECT_EQ (http.request (sent).fields.at ("refresh_token"), "refresh-2");
        EXPECT_FALSE (workflow->getSecondsUntilRefresh()) << "a fired timer is no longer armed";
    }

    INSTANTIATE_TEST_SUITE_P (
        OauthWorkflow, OauthRefreshTimerTest,
        ::testing::Values (RefreshCase { "3600", 3540.0, "Oauth: Got access token, refreshing in 3540s" },
                           RefreshCase { "60", 0.0, "Oauth: Got access token, no refresh specified" },
                           RefreshCase { "-5", 0.0, "Oauth: Got access token, no refresh specified" },
                           RefreshCase { "0", 0.0, "Oauth: Got access token, no refresh specified" },
                           // Beyond what a timer can wait: clamped to the longest wait.
                           RefreshCase { "1e15", 2147483.647, "Oauth: Got access token, refreshing in" }));

    TEST_F (OauthWorkflowTest, AnHourLongRefreshFiresOnlyFromTheChecksOnceTheyTookOver)
    {
        signIn();
        workflow->checkTimers (10.0);
        const auto sent = http.count();

        // The default lifetime of 3600 s puts the refresh at 3540 s, so after 3530 s it is due in
        // exactly 10 s and stays. One second more leaves 9 s and fires it.
        clock.advance (3530'000);
        workflow->checkTimers (10.0);
        EXPECT_EQ (http.count(), sent);
        clock.advance (1'000);
        workflow->checkTimers (10.0);
        EXPECT_EQ (http.count(), sent + 1);
        EXPECT_EQ (events().back(), Event::RefreshStarted);
    }

    TEST_F (OauthWorkflowTest, TheRefreshTimerDoesNothingOnceSignedOut)
    {
        signIn();
        workflow->checkTimers (10.0);
        workflow->logoutSilently();
        // Read after the sign-out, so its revocations are already counted. They stay unanswered,
        // so no retry of theirs can add a request when time moves.
        const auto sent = http.count();

        // Past the 3540 s at which the refresh would have been due.
        clock.advance (3600'000);
        workflow->checkTimers (10.0);
        EXPECT_EQ (http.count(), sent);
    }
} // namespace
} // namespace tolvin::test
