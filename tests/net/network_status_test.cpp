/*
 * Drives a NetworkStatus through its check cycle without a network. The scripted context stores
 * each request with its callback, the test moves a hand-set clock and answers from another thread,
 * and pumping the message loop lets listener calls and the next check happen. Because the clock
 * usually moves by a whole interval with each answer, the next check is due at once and the tests
 * need not sit out real time. The schedule tests are the exception: they measure real waits. A
 * last group feeds reply bodies straight to the function that judges them.
 */
#include "net/network_status.h"

#include "tests/support/case_name.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using tolvin::HttpReply;
using tolvin::HttpRequest;
using tolvin::NetworkStatus;

/** An HTTP context that keeps what is sent and answers when the test says so,
    from a thread of its own as the HTTP thread does. */
class ScriptedHttpContext : public tolvin::HttpContext
{
public:
    struct Sent
    {
        HttpRequest request;
        ReplyCallback callback;
        std::stop_token stop;
        // Real time, unlike the clock the status reads, so that a test can measure how long the
        // next check actually took to start.
        std::chrono::steady_clock::time_point when;
    };

    void send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop) override
    {
        // Answers and sends can come from different threads, so the record is touched only under
        // the lock.
        const std::scoped_lock guard (lock);
        sent.push_back (
            { std::move (request), std::move (callback), std::move (stop), std::chrono::steady_clock::now() });
    }

    HttpReply sendSync (HttpRequest&&) override
    {
        ADD_FAILURE() << "the network status never waits for a reply";
        return {};
    }

    void setBearerToken (std::string_view, std::string_view) override {}

    std::size_t sentCount() const
    {
        const std::scoped_lock guard (lock);
        return sent.size();
    }

    /** Calls the callback of request number index with the reply on a thread of
        its own, and waits until the callback returned. */
    void answer (std::size_t index, HttpReply reply)
    {
        auto callback = takeCallback (index);
        // The join makes the answer complete on return: whatever the callback does on the reply
        // thread has happened before the test looks.
        std::thread http ([&] { callback (std::move (reply)); });
        http.join();
    }

    /** Starts answering request number index on a thread of its own. */
    std::thread answerLater (std::size_t index, HttpReply reply)
    {
        // The capture takes the callback on the calling thread, before the new one starts, so a
        // wrong index throws here and not inside the thread. The caller has to join the returned
        // thread.
        return std::thread ([callback = takeCallback (index), reply = std::move (reply)]() mutable
                            { callback (std::move (reply)); });
    }

    template <typename Visit>
    auto withSent (std::size_t index, Visit&& visit) const
    {
        // The visitor runs with the lock held, so it must not call back into this context; the
        // mutex is not recursive.
        const std::scoped_lock guard (lock);
        return visit (sent.at (index));
    }

private:
    // Moves the callback out under the lock and leaves the call to the caller, without the lock. A
    // callback that led to another send while the mutex was held would block for ever. Since the
    // callback is moved away, an index can be answered only once; the request and stop token stay
    // readable.
    ReplyCallback takeCallback (std::size_t index)
    {
        const std::scoped_lock guard (lock);
        return std::move (sent.at (index).callback);
    }

    mutable std::mutex lock;
    std::vector<Sent> sent;
};

HttpReply replyWith (int status, std::string body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}

const std::string passBody = R"({"status":"pass"})";
const std::string failBody = R"({"status":"fail"})";

class RecordingListener : public NetworkStatus::Listener
{
public:
    void networkStatusChanged (bool online) override
    {
        heard.push_back (online);
        // Stays false once a single call came from another thread, so one check at the end covers
        // the whole test.
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        // The turn is noted before the hook runs, so whatever the hook sets off comes later in the
        // list.
        if (told != nullptr)
            told->push_back (this);
        if (whenTold)
            whenTold();
    }

    std::vector<bool> heard;
    bool allOnMessageThread = true;
    std::vector<const RecordingListener*>* told = nullptr; ///< where the listeners record their turn
    std::function<void()> whenTold;
};

/** A network status over the scripted context and a clock the test moves: a
    reply "takes" as long as the clock moved while its check was outstanding. */
class NetworkStatusTest : public ::testing::Test
{
protected:
    std::unique_ptr<NetworkStatus> makeStatus()
    {
        // The clock function captures the fixture, so the status must not outlive it. The tests
        // hold it in a local variable.
        return std::make_unique<NetworkStatus> (http, [this] { return readClock(); });
    }

    /** Answers the latest check as if it took tookMilliseconds. */
    void answerLatest (HttpReply reply, juce::int64 tookMilliseconds = NetworkStatus::checkIntervalMilliseconds)
    {
        // The clock moves before the answer, because the reply handler reads it to work out how
        // long the check took.
        now += tookMilliseconds;
        http.answer (http.sentCount() - 1, std::move (reply));
    }

    /** Runs the message loop until check number count was sent. */
    bool waitForChecks (std::size_t count, std::chrono::milliseconds timeout = 2s)
    {
        // Passes with more checks than asked for, so tests that care about surplus checks compare
        // sentCount() exactly afterwards.
        return tolvin::test::pumpMessagesUntil ([&] { return http.sentCount() >= count; }, timeout);
    }

    // The clock handed to the status. A read off the message thread happens while a reply is being
    // handled, which gives a test a place to halt the handler. The exchange empties the hook
    // before calling it, so it runs once.
    juce::int64 readClock()
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            if (auto hook = std::exchange (onNextClockReadOffMessageThread, nullptr))
                hook();
        return now.load();
    }

    ScriptedHttpContext http;
    // Atomic because the test thread moves it while a reply thread may read it. Starting at
    // 1,000,000 keeps the time positive even when a case sets it back by 60,000.
    std::atomic<juce::int64> now { 1'000'000 };
    std::function<void()> onNextClockReadOffMessageThread;
};

TEST_F (NetworkStatusTest, EachCheckAsksTheStatusWithoutBearerAndDestructionStopsTheOutstandingOne)
{
    auto status = makeStatus();
    ASSERT_EQ (http.sentCount(), 1u) << "the first check starts in the constructor";
    EXPECT_FALSE (status->isOnline());

    answerLatest (replyWith (200, passBody));
    ASSERT_TRUE (waitForChecks (2));

    // Check 0 is answered and check 1 outstanding; both records still hold their requests, since
    // answering takes only the callback.
    for (std::size_t check = 0; check < 2; ++check)
        http.withSent (check,
                       [] (const ScriptedHttpContext::Sent& sent)
                       {
                           EXPECT_EQ (sent.request.method, HttpRequest::Method::Get);
                           EXPECT_EQ (sent.request.url, tolvin::makeApiUrl ("/status"));
                           EXPECT_FALSE (sent.request.useBearerToken);
                           EXPECT_EQ (sent.request.lowSpeedTime, NetworkStatus::checkLowSpeedSeconds);
                           EXPECT_TRUE (sent.request.formFields.empty());
                           EXPECT_TRUE (sent.request.body.empty());
                           EXPECT_FALSE (sent.request.onData);
                           EXPECT_TRUE (sent.stop.stop_possible());
                       });

    status.reset();
    // Check 1 is the one still unanswered when the status is destroyed, so its stop token has to
    // be triggered.
    EXPECT_TRUE (http.withSent (1, [] (const auto& sent) { return sent.stop.stop_requested(); }));
}

TEST_F (NetworkStatusTest, ListenersHearEachChangeOnceOnTheMessageThread)
{
    RecordingListener listener;
    auto status = makeStatus();
    status->addListener (&listener);
    // Added twice on purpose: if the second call counted, each change would appear twice in the
    // heard list.
    status->addListener (&listener);

    struct Step
    {
        HttpReply reply;
        bool online;
    };
    std::vector<Step> steps;
    // The status starts offline, so the five answers give true, true, false, false, true, and only
    // the first, third and fifth are changes. The last pairs status 500 with a passing body and
    // expects online: the body decides, not the HTTP status.
    steps.push_back ({ replyWith (200, passBody), true });
    steps.push_back ({ replyWith (200, passBody), true });
    steps.push_back ({ replyWith (200, failBody), false });
    steps.push_back ({ replyWith (9999, ""), false });
    steps.push_back ({ replyWith (500, passBody), true });

    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        answerLatest (std::move (steps[i].reply));
        EXPECT_EQ (status->isOnline(), steps[i].online) << "after answer " << i;
        // The constructor sent one check and each answer brings one more, so after answer 0 there
        // are 2 and after answer 4 there are 6.
        ASSERT_TRUE (waitForChecks (i + 2)) << "the cycle goes on after answer " << i;
        EXPECT_EQ (http.sentCount(), i + 2) << "one check at a time";
    }

    EXPECT_EQ (listener.heard, (std::vector<bool> { true, false, true }));
    EXPECT_TRUE (listener.allOnMessageThread);

    status->removeListener (&listener);
    // The status was online, so this failing body is a real change; the silence that follows comes
    // from the removal alone.
    answerLatest (replyWith (200, failBody));
    tolvin::test::pumpMessagesFor (50ms);
    EXPECT_EQ (listener.heard.size(), 3u) << "a removed listener hears nothing";
}

TEST_F (NetworkStatusTest, ListenersAreToldInOrderSkippingOnesRemovedMeanwhile)
{
    std::vector<const RecordingListener*> told;
    RecordingListener first, second, third, added;
    for (auto* listener : { &first, &second, &third, &added })
        listener->told = &told;

    auto status = makeStatus();
    for (auto* listener : { &first, &second, &third })
        status->addListener (listener);
    // Changes the listener list in the middle of a round. The second listener is removed before
    // its turn and must be skipped; the added one must wait for the next round, so the first round
    // tells only first and third.
    first.whenTold = [&]
    {
        status->removeListener (&second);
        status->addListener (&added);
    };

    answerLatest (replyWith (200, passBody));
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return ! third.heard.empty(); }));
    EXPECT_EQ (told, (std::vector<const RecordingListener*> { &first, &third }));

    told.clear();
    // Without this the second round would run the removal and addition again.
    first.whenTold = nullptr;
    // answerLatest answers the newest request, so the second check must have been sent first;
    // otherwise it would reach for the callback already used.
    ASSERT_TRUE (waitForChecks (2));
    answerLatest (replyWith (200, failBody));
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return third.heard.size() == 2; }));
    EXPECT_EQ (told, (std::vector<const RecordingListener*> { &first, &third, &added }));
}

struct ScheduleCase
{
    const char* what;
    juce::int64 tookMilliseconds; ///< by the status's clock
    bool nextAtOnce;              ///< else one interval after the reply
};

class NetworkStatusSchedule : public NetworkStatusTest, public ::testing::WithParamInterface<ScheduleCase>
{
};

TEST_P (NetworkStatusSchedule, TheNextCheckStartsOneIntervalAfterThePreviousStarted)
{
    auto status = makeStatus();
    answerLatest (replyWith (200, failBody), GetParam().tookMilliseconds);
    // Taken after the reply thread has been joined, so the wait is measured from the end of the
    // handling.
    const auto answered = std::chrono::steady_clock::now();

    // The limit of six seconds also tests the clock set back: without a cap, 60 seconds backwards
    // would mean a wait of about 63 seconds, and this would time out.
    ASSERT_TRUE (waitForChecks (2, 6s));
    const auto waited = http.withSent (1, [] (const auto& sent) { return sent.when; }) - answered;
    // The bounds leave slack on both sides: a check of 3000 ms or more leaves nothing to wait, one
    // of 0 ms leaves about 3000 ms.
    if (GetParam().nextAtOnce)
        EXPECT_LT (waited, 1500ms);
    else
        EXPECT_GT (waited, 2500ms);
}

INSTANTIATE_TEST_SUITE_P (Checks, NetworkStatusSchedule,
                          ::testing::Values (ScheduleCase { "a quick check waits out the interval", 0, false },
                                             ScheduleCase { "a check of the whole interval", 3000, true },
                                             ScheduleCase { "a check of five seconds", 5000, true },
                                             ScheduleCase { "a clock set back waits one interval", -60'000, false }),
                          tolvin::test::NameFromWhat());

TEST_F (NetworkStatusTest, ACancelledReplyEndsTheCycleAndKeepsTheFlag)
{
    RecordingListener listener;
    auto status = makeStatus();
    status->addListener (&listener);
    answerLatest (replyWith (200, passBody));
    ASSERT_TRUE (waitForChecks (2));

    // The clock has moved a whole interval, so a continued cycle would send its next check at
    // once; half a second of pumping is enough to show that none comes.
    answerLatest (tolvin::makeCancelledReply());
    tolvin::test::pumpMessagesFor (500ms);

    EXPECT_TRUE (status->isOnline());
    EXPECT_EQ (http.sentCount(), 2u);
    EXPECT_EQ (listener.heard, std::vector<bool> { true });
}

TEST_F (NetworkStatusTest, ALateReplyAfterDestructionTouchesNothing)
{
    // The cancelled reply that the stop brings, and one that was already on its way.
    std::vector<HttpReply> lateReplies;
    lateReplies.push_back (tolvin::makeCancelledReply());
    lateReplies.push_back (replyWith (200, passBody));

    for (auto& late : lateReplies)
    {
        RecordingListener listener;
        auto status = makeStatus();
        status->addListener (&listener);
        // The context is shared by both rounds and its count keeps growing: the first round
        // answers index 0, the second index 1.
        const auto checks = http.sentCount();
        status.reset();

        // Makes a next check due at once, so one wrongly started would show within the short
        // pumping.
        now += NetworkStatus::checkIntervalMilliseconds;
        http.answer (checks - 1, std::move (late));
        tolvin::test::pumpMessagesFor (50ms);

        EXPECT_TRUE (listener.heard.empty());
        EXPECT_EQ (http.sentCount(), checks) << "a check was started for a destroyed object";
    }
}

TEST_F (NetworkStatusTest, DestructionWaitsForAReplyBeingHandled)
{
    auto status = makeStatus();

    std::promise<void> entered, release;
    std::atomic<bool> handlerFinished { false };
    // Runs on the reply thread, inside the clock read of the reply handler, and holds the handler
    // there until the test releases it.
    onNextClockReadOffMessageThread = [&]
    {
        entered.set_value();
        release.get_future().wait();
        handlerFinished = true;
    };

    now += NetworkStatus::checkIntervalMilliseconds;
    auto reply = http.answerLater (0, replyWith (200, passBody));
    // Destruction must begin only once the handler is inside the status, or the test would show
    // nothing.
    entered.get_future().wait();

    // A thread of its own has to release the handler, since the test thread is to be blocked in
    // the destructor. The 200 ms give a destructor that does not wait time to return while the
    // flag is still false.
    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (200ms);
            release.set_value();
        });
    status.reset();
    EXPECT_TRUE (handlerFinished) << "the object went while its reply was being handled";

    // Both threads use locals of this test by reference, so they are joined before those go.
    releaser.join();
    reply.join();
}

struct BodyCase
{
    const char* what;
    const char* body;
    bool reachable;
};

class StatusBody : public ::testing::TestWithParam<BodyCase>
{
};

TEST_P (StatusBody, OnlyAnObjectWithTheStatusPassIsReachable)
{
    EXPECT_EQ (NetworkStatus::isReachableBody (GetParam().body), GetParam().reachable);
}

// The rows fix the rule from several sides: the whole text must parse as one JSON object, with
// nothing after it, and hold a member named exactly "status" whose value is exactly the text
// "pass". Letter case counts in both, while spacing and further members do not.
INSTANTIATE_TEST_SUITE_P (
    Bodies, StatusBody,
    ::testing::Values (BodyCase { "pass", R"({"status":"pass"})", true },
                       BodyCase { "pass beside other members", R"( {"version":2, "status" : "pass"} )", true },
                       BodyCase { "the text pass alone", R"("pass")", false },
                       BodyCase { "pass in an array", R"([{"status":"pass"}])", false },
                       BodyCase { "pass in another case", R"({"status":"Pass"})", false },
                       BodyCase { "a member named otherwise", R"({"Status":"pass"})", false },
                       BodyCase { "a null status", R"({"status":null})", false },
                       BodyCase { "a status list", R"({"status":["pass"]})", false },
                       BodyCase { "cut short", R"({"status":"pass")", false },
                       BodyCase { "followed by more", R"({"status":"pass"}{})", false },
                       BodyCase { "a captive portal page", "<html><body>Sign in to the network</body></html>", false }),
    tolvin::test::NameFromWhat());
} // namespace
