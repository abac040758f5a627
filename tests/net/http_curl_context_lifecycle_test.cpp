/*
 * Exercises the thread of HttpCurlContext with requests to a test server. A context queues what it
 * is sent, starts carrying it out on start, and calls back on its own thread. When its stop token
 * fires, the loop cancels what is in flight and ends; destroying the context joins the thread and
 * releases what is still queued. The tests therefore wait until the server has seen a request
 * before they stop anything, and share data with callbacks through promises, atomics or a mutex.
 */
#include "net/http_curl_context.h"

#include "foundation/logging.h"
#include "tests/net/curl_context_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The HTTP thread's life: requests before start, cancellation by the
// context's token and by a request's own, callbacks that throw, requests
// after the end, and a context destroyed on its own thread.
namespace tolvin::test
{
namespace
{
    /** Waits until the stand-in has seen that many requests. */
    bool serverSaw (std::size_t count)
    {
        // Polls every 20 ms up to the fixture's reply limit and returns false when that runs out,
        // so a request that never arrives fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + CurlContextTest::replyLimit;
        while (CurlContextTest::server().requests().size() < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return true;
    }

    /** A path of the API whose answer starts only after 30 s. */
    std::string slowPath (const char* name)
    {
        // The long delay keeps the transfer in flight until a test cancels it. The fault has to be
        // set before the URL is used, which returning the URL from here ensures.
        CurlContextTest::server().addFault (
            { .kind = "trickle", .path = std::string ("/api/v1/") + name, .parameters = { { "delay", 30.0 } } });
        return CurlContextTest::server().api() + "/" + name;
    }

    // A cancelled reply carries nothing but its error: no status, no body and no valid URL, even
    // if the server had already received the request.
    void expectCancelled (const HttpReply& reply)
    {
        EXPECT_EQ (reply.error, makeCancelledError());
        EXPECT_EQ (reply.status, HttpReply::noStatus);
        EXPECT_TRUE (reply.body.empty());
        EXPECT_FALSE (reply.url.isValid());
    }

    using HttpThread = CurlContextTest;

    using TracedHttpThread = TracedCurlContextTest;

    TEST_F (TracedHttpThread, AStopCancelsEveryTransferInFlightBeforeTheThreadEnds)
    {

        // What a callback found when it ran, kept for checking after the thread has ended.
        struct Delivered
        {
            HttpReply reply;
            std::thread::id thread;
            // Whether the loop had already logged that it was stopping, which places the
            // cancellation after the stop and not before it.
            bool afterStoppingLine;
        };
        std::mutex lock;
        std::vector<Delivered> delivered;
        const auto url = slowPath ("slow");
        for (int i = 0; i < 3; ++i)
            context->send (get (url),
                           [&] (HttpReply reply)
                           {
                               // Read while the callback runs; checked any later, the line would
                               // be there in either case.
                               const bool logged = capture->contains ("Http: Stopping http context loop");
                               const std::scoped_lock guard (lock);
                               delivered.push_back ({ std::move (reply), std::this_thread::get_id(), logged });
                           });
        // All three must be in flight before the stop, or the test would cover queued requests
        // instead of running transfers.
        ASSERT_TRUE (serverSaw (3));

        // The thread has ended when this returns, so the vector is read below without the lock,
        // and a reply still missing would never come.
        stopAndDestroy();

        ASSERT_EQ (delivered.size(), 3u);
        for (const auto& each : delivered)
        {
            expectCancelled (each.reply);
            // The callback runs on the HTTP thread itself; a plain send doesn't move it to another
            // thread.
            EXPECT_NE (each.thread, std::this_thread::get_id());
            EXPECT_TRUE (each.afterStoppingLine);
        }
    }

    TEST_F (HttpThread, AStopOnOneRequestCancelsOnlyThatOne)
    {
        std::stop_source stopOne;
        std::promise<HttpReply> cancelled;
        context->send (
            get (slowPath ("slow")), [&] (HttpReply reply) { cancelled.set_value (std::move (reply)); },
            stopOne.get_token());

        const auto other = makeFile ("other.bin", 1000);
        // Delivers 1000 bytes in pieces of 250 after a delay of 0.5 s, so this transfer is still
        // under way when the other one is stopped.
        server().addFault ({ .kind = "trickle",
                             .path = "/other.bin",
                             .parameters = { { "bytes", 250 }, { "interval", 0.2 }, { "delay", 0.5 } } });
        // sendAndWait blocks, so it needs a thread of its own; the async policy starts it now,
        // where a deferred call would not send before get and serverSaw would wait in vain.
        auto goingOn = std::async (std::launch::async, [&] { return sendAndWait (get (other)); });
        ASSERT_TRUE (serverSaw (2));

        stopOne.request_stop();
        auto first = cancelled.get_future();
        ASSERT_EQ (first.wait_for (replyLimit), std::future_status::ready);
        expectCancelled (first.get());

        // The full body shows that the neighbour was neither cancelled nor cut short.
        const auto reply = goingOn.get();
        EXPECT_FALSE (reply.error) << reply.error.message();
        EXPECT_EQ (reply.body, fileBytes (1000));
    }

    TEST_F (HttpThread, AStopAfterTheReplyDoesNothing)
    {
        std::stop_source stopOne;
        // Written on the HTTP thread and read on the test's, hence atomic.
        std::atomic<int> calls { 0 };
        std::promise<void> replied;
        context->send (
            get (server().api() + "/status"),
            [&] (HttpReply)
            {
                ++calls;
                replied.set_value();
            },
            stopOne.get_token());
        ASSERT_EQ (replied.get_future().wait_for (replyLimit), std::future_status::ready);

        stopOne.request_stop();
        // A second round trip keeps the loop working after the stop, so a late cancellation of the
        // first request would show up as a second call.
        EXPECT_EQ (sendAndWait (get (server().api() + "/status")).status, 200);
        EXPECT_EQ (calls, 1);
    }

    // Only a stop requested after send cancels a request. A caller who wants an already stopped
    // token respected has to check it before sending.
    TEST_F (HttpThread, ATokenStoppedBeforeSendDoesNotCancel)
    {
        std::stop_source stopped;
        stopped.request_stop();
        const auto reply = sendAndWait (get (server().api() + "/status"), stopped.get_token());
        EXPECT_FALSE (reply.error) << reply.error.message();
        EXPECT_EQ (reply.status, 200);
    }

    TEST_F (HttpThread, RequestsSentBeforeStartRunOnceItStarts)
    {
        // A context of the test's own, since it has to be used before start is called on it.
        HttpCurlContext notStarted (userAgent);
        std::promise<HttpReply> replied;
        notStarted.send (get (server().api() + "/status"),
                         [&] (HttpReply reply) { replied.set_value (std::move (reply)); });
        auto reply = replied.get_future();
        // The timeout shows that the request waits in the queue; the server's empty list confirms
        // that nothing went out.
        EXPECT_EQ (reply.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout);
        EXPECT_TRUE (server().requests().empty());

        std::stop_source stop;
        notStarted.start (stop.get_token());
        ASSERT_EQ (reply.wait_for (replyLimit), std::future_status::ready);
        EXPECT_EQ (reply.get().status, 200);
        // Asks the loop to end before notStarted goes out of scope, because its destructor waits
        // for the thread.
        stop.request_stop();
    }

    TEST_F (HttpThread, ARequestSentAfterTheLoopEndedIsNeverCarriedOutAndReleasedWithTheContext)
    {
        std::promise<HttpReply> last;
        context->send (get (slowPath ("slow")), [&] (HttpReply reply) { last.set_value (std::move (reply)); });
        ASSERT_TRUE (serverSaw (1));
        // Ends the loop but keeps the context, so that something can still be sent to it.
        requestStop();
        // The cancelled reply comes after the loop ran its queue for the last time.
        auto cancelled = last.get_future();
        ASSERT_EQ (cancelled.wait_for (replyLimit), std::future_status::ready);
        expectCancelled (cancelled.get());

        /** Tells when the callback holding it goes. */
        struct Probe
        {
            std::atomic<bool>* released;
            ~Probe() { *released = true; }
        };
        // Atomic because the callback and its captures may be run or destroyed on a thread other
        // than the test's.
        std::atomic<bool> called { false }, released { false };
        // The shared pointer lets the callback be copied or moved without a Probe being destroyed
        // on the way; released turns true only when the last copy goes.
        context->send (get (server().api() + "/after"),
                       [&called, probe = std::shared_ptr<Probe> (new Probe { &released })] (HttpReply)
                       { called = true; });
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        // The request is accepted and held without an error or a reply, so its sender learns
        // nothing until the context is destroyed.
        EXPECT_FALSE (released);

        stopAndDestroy();
        EXPECT_FALSE (called);
        EXPECT_TRUE (released);
        // The one request is the slow one from the beginning; the later one never reached the
        // server.
        EXPECT_EQ (server().requests().size(), 1u);
    }

    TEST_F (HttpThread, ACompletionThatThrowsIsLoggedAndTheLoopGoesOn)
    {
        const LogCapture capture (getCloudLogger());
        std::promise<void> called;
        context->send (get (server().api() + "/status"),
                       [&] (HttpReply)
                       {
                           // Set before the throw, as nothing after it would run and the test
                           // would wait until its limit.
                           called.set_value();
                           throw std::runtime_error ("x");
                       });
        ASSERT_EQ (called.get_future().wait_for (replyLimit), std::future_status::ready);

        // The HTTP thread serves this request after it has dealt with the exception, so the log
        // line is sure to be written when it is counted below.
        EXPECT_EQ (sendAndWait (get (server().api() + "/status")).status, 200);
        EXPECT_EQ (capture.count ("Http completion threw: x"), 1);
    }

    TEST_F (HttpThread, ARequestWithoutCallbackIsDroppedWithACriticalLine)
    {
        const LogCapture capture (getCloudLogger());
        context->send (get (server().api() + "/dropped?code=1"), {});
        // A request that follows the dropped one shows the loop still works, and gives a wrongly
        // sent request time to reach the server before the list is checked.
        EXPECT_EQ (sendAndWait (get (server().api() + "/status")).status, 200);

        const auto lines = capture.lines();
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0].level, spdlog::level::critical);
        EXPECT_EQ (lines[0].text, "Request was made with no callback: " + server().api() + "/dropped");
        ASSERT_EQ (server().requests().size(), 1u);
        EXPECT_EQ (server().requests()[0].path, "/api/v1/status");
    }

    // A reply callback that destroys its context would wait for its own thread
    // to end; the join throws instead, out of the destructor, ending the program.
    TEST (HttpCurlContextDeathTest, DestroyedOnItsOwnThreadEndsWithSystemErrorInsteadOfHanging)
    {
        // The statement runs in a child process, where the reply callback deletes the context on
        // the HTTP thread. Should the process survive that, it exits with 0 after 30 s, which
        // fails the death test instead of hanging it. The pattern expects the exception's type
        // and, on the next line, the message for a thread that joins itself.
        EXPECT_DEATH (
            {
                auto* context = new HttpCurlContext ("TolvinVesk/test");
                std::stop_source stop;
                context->start (stop.get_token());
                context->send (get ("http://127.0.0.1:9/"), [context] (HttpReply) { delete context; });
                std::this_thread::sleep_for (std::chrono::seconds (30));
                std::exit (0);
            },
            "std::system_error.*\n.*Resource deadlock");
    }
} // namespace
} // namespace tolvin::test
