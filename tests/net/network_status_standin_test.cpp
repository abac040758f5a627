#include "net/network_status.h"

#include "tests/support/case_name.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/standin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace
{
using namespace std::chrono_literals;
using tolvin::HttpReply;
using tolvin::HttpRequest;
using tolvin::NetworkStatus;
using tolvin::test::StandinFault;

/** The program's HTTP context, running, that counts the replies of sent
    requests once their callbacks returned. */
class CountingCurlContext : public tolvin::HttpContext
{
public:
    void send (HttpRequest&& request, ReplyCallback callback, std::stop_token token) override
    {
        // Passes the request on with the caller's callback wrapped in one that counts. The
        // caller's stop token goes along unchanged, so cancelling works as it would without the
        // wrapper.
        running.http.send (
            std::move (request),
            [this, callback = std::move (callback)] (HttpReply reply) mutable
            {
                // Read before the reply is moved into the callback, after which it may no longer
                // hold its state.
                const auto cancelled = reply.isCancelled();
                callback (std::move (reply));
                // Counted before the total, so a test that waits for the total to reach 1 can rely
                // on this number being up to date.
                cancelledReplies += cancelled ? 1 : 0;
                ++replies;
            },
            std::move (token));
    }

    // Forwarded without counting; the counters cover send alone.
    HttpReply sendSync (HttpRequest&& request) override { return running.http.sendSync (std::move (request)); }
    void setBearerToken (std::string_view url, std::string_view token) override
    {
        running.http.setBearerToken (url, token);
    }

    // Atomic, so a test can poll them while a callback counts on another thread.
    std::atomic<int> replies { 0 };
    std::atomic<int> cancelledReplies { 0 };

private:
    // Declared after the counters and so destroyed before them; a callback that runs while the
    // context shuts down still finds them.
    tolvin::test::RunningHttpContext running;
};

/** A fault on the next request of the web API's status. */
StandinFault statusFault (std::string kind, std::map<std::string, juce::var> parameters = {})
{
    // With a count of 1 the fault is used up by the first check, and a later one gets the normal
    // answer.
    return { .kind = std::move (kind), .path = "/api/v1/status", .count = 1, .parameters = std::move (parameters) };
}

class RecordingListener : public NetworkStatus::Listener
{
public:
    void networkStatusChanged (bool online) override { heard.push_back (online); }
    std::vector<bool> heard;
};

/** The web API of a stand-in of its own, reached through the counting context. */
class NetworkStatusAgainstStandin : public ::testing::Test
{
protected:
    int statusRequestsSeen() const
    {
        // Other paths are skipped, so the number stands for checks started and not for all
        // traffic.
        int seen = 0;
        for (const auto& request : standin.requests())
            seen += request.path == "/api/v1/status" ? 1 : 0;
        return seen;
    }

    tolvin::test::Standin standin;
    tolvin::test::ScopedEnvironmentVariable api { "TOLVIN_API_BASE", standin.api() };
    CountingCurlContext http;
};

struct AnswerCase
{
    const char* what;
    std::optional<StandinFault> fault;
    // The online state expected once the reply has been handled.
    bool reachable;
};

StandinFault statusAnswer (int status, const char* body)
{
    return statusFault ("status", { { "status", status }, { "body", body }, { "content_type", "application/json" } });
}

class StatusAnswer : public NetworkStatusAgainstStandin, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P (StatusAnswer, OnlyTheBodyDecides)
{
    if (GetParam().fault)
        standin.addFault (*GetParam().fault);

    // Any fault has to be in place by now, because the constructor already starts the check.
    const NetworkStatus status (http);
    // The counter rises after the callback has returned, so the state read next already reflects
    // the reply.
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return http.replies > 0; }, 10s));
    EXPECT_EQ (status.isOnline(), GetParam().reachable);
}

// The row with status 500 and a passing body counts as online, while a 200 with anything but the
// text "pass" does not, be it another value, another type, an empty body or no valid JSON.
INSTANTIATE_TEST_SUITE_P (Answers, StatusAnswer,
                          ::testing::Values (AnswerCase { "pass", std::nullopt, true },
                                             AnswerCase { "pass with status 500",
                                                          statusAnswer (500, R"({"status":"pass"})"), true },
                                             AnswerCase { "fail", statusAnswer (200, R"({"status":"fail"})"), false },
                                             AnswerCase { "a number", statusAnswer (200, R"({"status":1})"), false },
                                             AnswerCase { "an empty array", statusAnswer (200, "[]"), false },
                                             AnswerCase { "an empty body", statusAnswer (200, ""), false },
                                             AnswerCase { "a captive portal", statusFault ("captive_portal"), false },
                                             AnswerCase { "malformed json", statusFault ("malformed_json"), false }),
                          tolvin::test::NameFromWhat());

TEST_F (NetworkStatusAgainstStandin, ListenersHearTheServiceGoAway)
{
    RecordingListener listener;
    NetworkStatus status (http);
    status.addListener (&listener);
    // The first event has to be in before the server stops; otherwise the change from online to
    // offline would not be seen.
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return ! listener.heard.empty(); }, 10s));

    standin.stop();
    // No further call is made here, so the second event comes from a check the object starts by
    // itself.
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return listener.heard.size() == 2; }, 10s));
    EXPECT_EQ (listener.heard, (std::vector<bool> { true, false }));
}

TEST_F (NetworkStatusAgainstStandin, DestroyedDuringATrickledCheckIsNeverTouchedByTheLateReply)
{
    // Sends the reply in tiny pieces, which keeps the check open long enough to destroy the object
    // during it.
    standin.addFault (statusFault ("trickle", { { "bytes", 1 }, { "interval", 0.2 } }));

    RecordingListener listener;
    auto status = std::make_unique<NetworkStatus> (http);
    status->addListener (&listener);
    // Waits until the server has seen the request, so the destruction falls into a running
    // transfer and not before it.
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return statusRequestsSeen() == 1; }, 10s));
    tolvin::test::pumpMessagesFor (300ms);
    ASSERT_EQ (http.replies, 0) << "the check is still trickling";

    status.reset();
    // Destruction cancels the request, but its callback still runs, with a reply marked as
    // cancelled. That callback must not touch the destroyed object.
    ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return http.replies == 1; }, 10s));
    EXPECT_EQ (http.cancelledReplies, 1);

    // Time for a stray event or a follow-up check to appear; the request count staying at 1 shows
    // that none was started.
    tolvin::test::pumpMessagesFor (200ms);
    EXPECT_TRUE (listener.heard.empty());
    EXPECT_EQ (statusRequestsSeen(), 1) << "a check was started after destruction";
}
} // namespace
