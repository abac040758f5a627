/*
 * Drives the login service without a network: a fake workflow fires notifications, a recording
 * HTTP context holds the account requests until the test answers them, and a recording listener
 * notes what comes out. The central rule under test is that a LoggedIn from the workflow is not
 * passed on at once; it triggers a whoami request, and listeners hear LoggedIn or Failed once that
 * is answered. Tables of steps cover the state changes and malformed replies. The remaining tests
 * cover the threads on which events arrive, destruction with work still pending, and changes to
 * the listener list during a notification.
 */
#include "net/login_service.h"

#include "foundation/logging.h"
#include "net/network_errors.h"
#include "tests/net/oauth_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/login_service_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace tolvin::test
{
namespace
{
    using Event = OauthInterface::Event;
    using Outcome = OauthInterface::Outcome;
    using Notification = OauthInterface::Notification;

    /** One thing that happens to the service: a notification of the workflow,
        or the answer to the account request sent last. */
    using Step = std::variant<Notification, HttpReply>;

    // Builds a step that run() fires through the fake workflow; the outcome matters for Failed,
    // where the listener's text includes it.
    Step workflow (Event event, Outcome outcome = Outcome::NoError)
    {
        return Notification { event, outcome };
    }

    // Builds a step that run() gives to the latest request, so a LoggedIn step that sends one has
    // to come before it.
    Step account (std::int32_t status, std::string body)
    {
        return makeReply (status, "application/json", std::move (body));
    }

    const Step signedIn[] = { workflow (Event::LoggedIn), account (200, whoamiBody) };

    /** The sign-in steps followed by the rest. */
    std::vector<Step> afterSignIn (std::vector<Step> rest)
    {
        // Inserted at the front, so the given steps start from a signed-in service that has
        // already used one account request.
        rest.insert (rest.begin(), std::begin (signedIn), std::end (signedIn));
        return rest;
    }

    class LoginServiceTest : public ::testing::Test
    {
    public:
        void SetUp() override
        {
            // The service has to exist before anything is fired, and the listener is added right
            // away so that no event of a test is missed.
            service = std::make_unique<LoginService> (http, oauth);
            service->addListener (&listener);
        }

        void run (const Step& step)
        {
            // Called on the test's own thread, where the service handles notifications and replies
            // directly, so the effects are visible as soon as this returns and no pumping is
            // needed.
            if (const auto* notification = std::get_if<Notification> (&step))
                oauth.fire (notification->event, notification->outcome);
            else
                http.answerLast (std::get<HttpReply> (step));
        }

        std::size_t accountRequests() const
        {
            std::size_t count = 0;
            // The expected path is built with makeApiUrl, so the count holds whichever API base is
            // configured.
            for (const auto& path : http.paths())
                count += path == makeApiUrl ("/users/whoami").getPath() ? 1 : 0;
            return count;
        }

        LogCapture cloudLog { getCloudLogger() };
        NotifyingOauth oauth;
        RecordingHttpContext http;
        RecordingLoginListener listener;
        // Declared last and therefore destroyed first, while the workflow, the HTTP context and
        // the listener it refers to still exist.
        std::unique_ptr<LoginService> service;
    };

    struct LoginEventCase
    {
        const char* what;
        std::vector<Step> steps;
        // The exact sequence, so events the service must swallow are checked by their absence.
        std::vector<std::string> heard;
        // Counts requests sent, answered or not; a row may end with one still open.
        std::size_t accountRequests;
        // The user kept at the end, which can stem from an earlier sign-in than the last one.
        std::optional<std::string> userEmail;
    };

    class LoginEventTableTest : public LoginServiceTest, public ::testing::WithParamInterface<LoginEventCase>
    {
    };

    TEST_P (LoginEventTableTest, ListenersHearTheStateAndTheUserIsKept)
    {
        // Each step takes full effect before the next one, so the order in the table is the order
        // the service sees.
        for (const auto& step : GetParam().steps)
            run (step);

        EXPECT_EQ (listener.heard, GetParam().heard);
        EXPECT_EQ (accountRequests(), GetParam().accountRequests);
        const auto user = service->getUser();
        EXPECT_EQ (user ? std::optional (user->email.toStdString()) : std::nullopt, GetParam().userEmail);
    }

    const auto unauthorised = account (401, R"({"error":"unauthorised"})");
    const auto transferFailure = Step { makeTransferFailure (7) };
    const std::string ana = "ana@example.com";

    // The rows show that a LoggedIn marks the service as signed in before the account has
    // answered, and that a failed account request does not undo this: afterwards RefreshStarted
    // and LoggedIn are dropped and the request count stays 1. A LoggedOut or Failed from the
    // workflow does undo it. In the row with a failure while signed in, the later RefreshStarted
    // is heard again and the later LoggedIn sends request 2; that one is never answered, so no
    // second LoggedIn is heard and the first user remains.
    INSTANTIATE_TEST_SUITE_P (
        LoginService, LoginEventTableTest,
        ::testing::Values (
            LoginEventCase {
                "silent sign in",
                { workflow (Event::RefreshStarted), workflow (Event::LoggedIn), account (200, whoamiBody) },
                { "RefreshStarted", "LoggedIn" },
                1,
                ana },
            LoginEventCase { "browser sign in",
                             { workflow (Event::BrowserOpened), workflow (Event::TokenRequested),
                               workflow (Event::LoggedIn), account (200, whoamiBody) },
                             { "BrowserOpened", "TokenRequested", "LoggedIn" },
                             1,
                             ana },
            LoginEventCase { "signed in is heard only once the account answered",
                             { workflow (Event::LoggedIn) },
                             {},
                             1,
                             std::nullopt },
            LoginEventCase { "a token refresh while signed in changes nothing",
                             afterSignIn ({ workflow (Event::RefreshStarted), workflow (Event::TokenRequested),
                                            workflow (Event::LoggedIn) }),
                             { "LoggedIn" },
                             1,
                             ana },
            LoginEventCase {
                "sign out reaches the listeners and a new sign in fetches the account again",
                afterSignIn ({ workflow (Event::LoggedOut), workflow (Event::LoggedIn),
                               account (200, R"({"id":"1","email":"bo@example.com","email_verified":false})") }),
                { "LoggedIn", "LoggedOut", "LoggedIn" },
                2,
                "bo@example.com" },
            LoginEventCase { "a failure while signed in is passed on and leaves the signed in state",
                             afterSignIn ({ workflow (Event::Failed, Outcome::NetworkError),
                                            workflow (Event::RefreshStarted), workflow (Event::LoggedIn) }),
                             { "LoggedIn", "Failed NetworkError", "RefreshStarted" },
                             2,
                             ana },
            LoginEventCase { "an account answer of 401",
                             { workflow (Event::LoggedIn), unauthorised },
                             { "Failed AuthenticationFailed" },
                             1,
                             std::nullopt },
            LoginEventCase { "a failed account transfer",
                             { workflow (Event::LoggedIn), transferFailure },
                             { "Failed AuthenticationFailed" },
                             1,
                             std::nullopt },
            LoginEventCase { "after a failed account request the refreshes stay dropped",
                             { workflow (Event::LoggedIn), unauthorised, workflow (Event::RefreshStarted),
                               workflow (Event::LoggedIn) },
                             { "Failed AuthenticationFailed" },
                             1,
                             std::nullopt },
            LoginEventCase { "a failed account request keeps the user of the last one",
                             afterSignIn ({ workflow (Event::LoggedOut), workflow (Event::LoggedIn), unauthorised }),
                             { "LoggedIn", "LoggedOut", "Failed AuthenticationFailed" },
                             2,
                             ana },
            LoginEventCase {
                "a bad account answer keeps the user of the last one",
                afterSignIn ({ workflow (Event::LoggedOut), workflow (Event::LoggedIn), account (200, "[]") }),
                { "LoggedIn", "LoggedOut", "Failed ServerError" },
                2,
                ana },
            LoginEventCase { "a redirect counts as an answer",
                             { workflow (Event::LoggedIn), account (302, whoamiBody) },
                             { "LoggedIn" },
                             1,
                             ana }),
        NameFromWhat {});

    struct BadWhoamiCase
    {
        const char* what;
        // Sent with status 200, so the failure can come from the content alone.
        std::string body;
        std::string logged; ///< what the parser's message says
    };

    class BadWhoamiTest : public LoginServiceTest, public ::testing::WithParamInterface<BadWhoamiCase>
    {
    };

    TEST_P (BadWhoamiTest, IsAServerErrorLoggedWithoutTheBody)
    {
        // The LoggedIn sends the request that the next step answers; without it there would be
        // nothing to answer.
        run (workflow (Event::LoggedIn));
        run (account (200, GetParam().body));

        EXPECT_EQ (listener.heard, std::vector<std::string> { "Failed ServerError" });
        EXPECT_FALSE (service->getUser());
        // One line per bad reply; the assertion stops here if the prefix is missing, since the
        // checks on its text would then mean little.
        ASSERT_EQ (cloudLog.count ("Login: Bad whoami reply: "), 1);
        EXPECT_TRUE (cloudLog.contains (GetParam().logged)) << ::testing::PrintToString (cloudLog.texts());
        // The marker is the start of the address used in the bodies, so even a partly quoted token
        // would be noticed.
        EXPECT_FALSE (cloudLog.contains ("x7q")) << "no part of the e-mail address reaches the log";
    }

    // The rows fall into three groups: missing keys or wrong types, a document that is no object,
    // and text that does not parse. The expected messages are those of the JSON library, so a
    // change in its wording would show up here.
    INSTANTIATE_TEST_SUITE_P (
        LoginService, BadWhoamiTest,
        ::testing::Values (BadWhoamiCase { "no email_verified", R"({"id":"1","email":"x7q@example.com"})",
                                           "key 'email_verified' not found" },
                           BadWhoamiCase { "email_verified as a string",
                                           R"({"id":"1","email":"x7q@example.com","email_verified":"true"})",
                                           "type must be boolean, but is string" },
                           BadWhoamiCase { "email as a number", R"({"id":"1","email":7,"email_verified":true})",
                                           "type must be string, but is number" },
                           BadWhoamiCase { "id as a number",
                                           R"({"id":1,"email":"x7q@example.com","email_verified":true})",
                                           "type must be string, but is number" },
                           // Read in the order id, email, email_verified: the first failing key is named.
                           BadWhoamiCase { "only an id", R"({"id":"1"})", "key 'email' not found" },
                           BadWhoamiCase { "no id before a mistyped email", R"({"email":7})", "key 'id' not found" },
                           BadWhoamiCase { "an array", R"(["x7q@example.com"])", "cannot use at() with array" },
                           BadWhoamiCase { "not JSON", "x7q@example.com", "parse error at line 1, column 1" },
                           // The parser quotes the token it stopped in, here the address itself.
                           BadWhoamiCase { "cut inside the address", R"({"id":"1","email":"x7q@example.com)",
                                           "invalid string: missing closing quote" },
                           BadWhoamiCase { "a control character in the address",
                                           "{\"id\":\"1\",\"email\":\"x7q\x01@example.com\",\"email_verified\":true}",
                                           "invalid string: control character U+0001" }),
        NameFromWhat {});

    TEST_F (LoginServiceTest, AFailedAccountRequestLogsTheErrorsMessage)
    {
        run (workflow (Event::LoggedIn));
        run (account (401, R"({"email":"ana@example.com"})"));

        // The message is taken from the status category instead of being spelled out. Comparing
        // the complete list of log lines proves that there is a single one and that the address in
        // the reply's body is not part of it.
        const auto expected = "Login: whoami failed: " + std::error_code (401, httpStatusCodeCategory()).message();
        EXPECT_EQ (cloudLog.texts(), std::vector<std::string> { expected });
    }

    TEST_F (LoginServiceTest, TheAccountRequestIsAPlainGetOfTheWebApi)
    {
        run (workflow (Event::LoggedIn));

        // Asserted first because request (0) is read next.
        ASSERT_EQ (http.count(), 1u);
        const auto sent = http.request (0);
        EXPECT_EQ (sent.method, HttpRequest::Method::Get);
        EXPECT_EQ (sent.url, makeApiUrl ("/users/whoami").toString());
        // The service adds no fields of its own to the request.
        EXPECT_TRUE (sent.fields.empty());
    }

    TEST_F (LoginServiceTest, WhoamiReadsTheIdentifierFromItsText)
    {
        run (workflow (Event::LoggedIn));
        // The identifier is upper case and shorter than a full one, and the reply has a key the
        // service does not use; neither makes the reply a bad one.
        run (account (200, R"({"id":"6F1C2D3E-4A5B","email":"ana@example.com","email_verified":true,"extra":[1]})"));

        const auto user = service->getUser();
        ASSERT_TRUE (user);
        // The 12 hex digits give 6 bytes, 6f 1c 2d 3e 4a 5b. The other 10 of the 16 bytes are
        // zero, and the text comes back in lower case.
        EXPECT_EQ (user->id.toDashedString(), "6f1c2d3e-4a5b-0000-0000-000000000000")
            << "the digits fill the bytes in order, the rest stay zero";
        EXPECT_TRUE (user->emailVerified);
    }

    TEST_F (LoginServiceTest, NotificationsFromTheMessageThreadArriveAtOnce)
    {
        // No pumping follows, so the listener must have been called before fire returned.
        oauth.fire (Event::LoggedOut);

        EXPECT_EQ (listener.heard, std::vector<std::string> { "LoggedOut" });
    }

    TEST_F (LoginServiceTest, NotificationsFromAnotherThreadArriveOnTheMessageThread)
    {
        std::thread httpThread ([this] { oauth.fire (Event::Failed, Outcome::NetworkError); });
        // After the join the notification has certainly been fired, and the recorded events can be
        // read without a race. Anything recorded by now would have come from the other thread.
        httpThread.join();
        EXPECT_TRUE (listener.heard.empty()) << "posted, not called on the workflow's thread";

        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! listener.heard.empty(); }));
        EXPECT_EQ (listener.heard, std::vector<std::string> { "Failed NetworkError" });
        EXPECT_EQ (listener.onMessageThread, std::vector<bool> { true });
    }

    TEST_F (LoginServiceTest, AnAccountReplyFromTheHttpThreadIsHandledOnTheMessageThread)
    {
        // Signing in on the message thread keeps the notification itself out of the question; what
        // crosses threads here is the reply.
        run (workflow (Event::LoggedIn));
        std::thread httpThread ([this] { http.answerLast (makeReply (200, "application/json", whoamiBody)); });
        httpThread.join();
        // The reply is waiting in the message queue, so neither the event nor the user may be
        // published yet.
        EXPECT_TRUE (listener.heard.empty());

        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! listener.heard.empty(); }));
        EXPECT_EQ (listener.heard, std::vector<std::string> { "LoggedIn" });
        EXPECT_EQ (listener.onMessageThread, std::vector<bool> { true });
    }

    TEST_F (LoginServiceTest, ADestroyedServiceIsReachedByNoPostedNotification)
    {
        // Fired while the service is still alive, so its notification is already queued when the
        // service is destroyed.
        std::thread httpThread ([this] { oauth.fire (Event::LoggedOut); });
        httpThread.join();
        service.reset();

        // Gives the queued notification time to run; it has to find that the service is gone and
        // do nothing.
        pumpMessagesFor (std::chrono::milliseconds (50));
        // The second route: a notification fired on the message thread after destruction, which
        // would arrive directly if the service were still registered with the workflow.
        oauth.fire (Event::Failed, Outcome::ServerError);
        EXPECT_TRUE (listener.heard.empty());
    }

    TEST_F (LoginServiceTest, ADestroyedServiceIsReachedByNoLateAccountReply)
    {
        // The LoggedOut in between makes the second LoggedIn send a request of its own, which
        // leaves two open, 0 and 1. Each is used for a different kind of late reply.
        run (workflow (Event::LoggedIn));
        run (workflow (Event::LoggedOut));
        run (workflow (Event::LoggedIn));
        ASSERT_EQ (http.count(), 2u);
        // Request 0 is answered from another thread before the destruction, so its handling is
        // queued while the service lives and is due after it has gone.
        std::thread httpThread ([this] { http.answer (0, makeReply (200, "application/json", whoamiBody)); });
        httpThread.join();
        service.reset();

        pumpMessagesFor (std::chrono::milliseconds (50));
        // Request 1 is answered on the message thread after the destruction, so its callback runs
        // directly, without a service behind it.
        http.answer (1, makeReply (401, "text/plain", {}));
        EXPECT_EQ (listener.heard, std::vector<std::string> { "LoggedOut" });
        // A 401 that was still handled would have logged a whoami failure, so an empty log shows
        // that the reply was ignored even where no listener would tell.
        EXPECT_TRUE (cloudLog.texts().empty());
    }

    /** Removes another listener, or adds one, the first time it hears anything. */
    class MeddlingListener : public RecordingLoginListener
    {
    public:
        MeddlingListener (LoginService& s, LoginService::Listener& other, bool removes)
            : service (s), otherListener (other), removesOther (removes)
        {
        }

        void loginStateChanged (OauthInterface::Notification notification) override
        {
            // Tested before the base class records the event, so it is true during the first
            // notification alone; a second one neither removes nor adds again.
            if (heard.empty())
            {
                if (removesOther)
                    service.removeListener (&otherListener);
                else
                    service.addListener (&otherListener);
            }
            // Has to come last: recording first would fill the list that the check above relies
            // on.
            RecordingLoginListener::loginStateChanged (notification);
        }

    private:
        // Both references are borrowed, so the service and the other listener have to outlive the
        // notifications.
        LoginService& service;
        LoginService::Listener& otherListener;
        bool removesOther;
    };

    TEST_F (LoginServiceTest, AListenerRemovedDuringANotificationIsSkippedAndOneAddedWaitsForTheNext)
    {
        // Takes the fixture's listener out, leaving just the ones this test registers.
        service->removeListener (&listener);
        RecordingLoginListener removed;
        RecordingLoginListener added;
        MeddlingListener remover (*service, removed, true);
        MeddlingListener adder (*service, added, false);
        // The order matters: the remover is called before the listener it removes, so the removal
        // happens while that one is still waiting for its turn.
        service->addListener (&remover);
        service->addListener (&adder);
        // Added twice on purpose; the adder must still hear each event once.
        service->addListener (&adder);
        service->addListener (&removed);

        // During this event the remover drops one listener before it is reached, and the adder
        // registers another that is not called yet. The second event then reaches the remover, the
        // adder and the added listener.
        oauth.fire (Event::LoggedOut);
        oauth.fire (Event::BrowserOpened);

        EXPECT_EQ (remover.heard, (std::vector<std::string> { "LoggedOut", "BrowserOpened" }));
        EXPECT_EQ (adder.heard, (std::vector<std::string> { "LoggedOut", "BrowserOpened" })) << "added once";
        EXPECT_TRUE (removed.heard.empty());
        EXPECT_EQ (added.heard, std::vector<std::string> { "BrowserOpened" });
    }

    TEST_F (LoginServiceTest, GivesTheWorkflowItWasMadeWith)
    {
        // Compares addresses, so it has to be the same object and not an equal one.
        EXPECT_EQ (&service->getOauth(), &oauth);
    }
} // namespace
} // namespace tolvin::test
