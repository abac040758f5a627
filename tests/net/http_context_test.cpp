/*
 * Checks what HttpContext adds around a subclass's send: sendWithCallback wraps the caller's
 * callback so that the reply is posted to the message thread, and checkCallback rejects a request
 * without one. RecordingContext stores what send receives and sends nothing. A test then answers
 * from a second thread and pumps the message loop, and the callback runs during that pumping.
 */
#include "net/http_context.h"

#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tolvin
{
namespace
{
    // Keeps what send was given, so a test can answer the request from any thread.
    class RecordingContext : public HttpContext
    {
    public:
        void send (HttpRequest&& request, ReplyCallback callback, std::stop_token stop) override
        {
            // False means there is no callback to answer; the request is dropped and the fields
            // below stay as they were.
            if (! checkCallback (request, callback))
                return;
            sentUrl = request.url;
            sentCallback = std::move (callback);
            sentStop = std::move (stop);
        }

        // The tests here use neither this nor setBearerToken, so a default reply will do.
        HttpReply sendSync (HttpRequest&&) override { return {}; }
        void setBearerToken (std::string_view, std::string_view) override {}

        /** Delivers the reply the way the HTTP thread does: from a thread that is not the message thread. */
        void answerFromAnotherThread (HttpReply reply)
        {
            // Joining makes the capture by reference valid and means the stored callback has
            // returned before the test goes on. A send must have been accepted first, or there is
            // no callback to call.
            std::thread ([&] { sentCallback (std::move (reply)); }).join();
        }

        // These hold the latest accepted request; another send overwrites them.
        CurlUrl sentUrl;
        ReplyCallback sentCallback;
        std::stop_token sentStop;
    };

    HttpRequest requestTo (const char* url)
    {
        return HttpRequest (HttpRequest::Method::Get, CurlUrl (url));
    }

    // Leaves the error at its default, so the reply counts as a plain success.
    HttpReply replyWithBody (std::string body)
    {
        HttpReply reply;
        reply.status = 200;
        reply.body = std::move (body);
        return reply;
    }

    bool onMessageThread()
    {
        return juce::MessageManager::getInstance()->isThisTheMessageThread();
    }

    TEST (SendWithCallback, TheCallbackGetsTheReplyOnTheMessageThread)
    {
        RecordingContext context;
        std::optional<HttpReply> received;
        bool ranOnMessageThread = false;
        std::stop_source stop;
        context.sendWithCallback (
            requestTo ("http://127.0.0.1:8470/api/v1/status"),
            [&] (HttpReply reply)
            {
                ranOnMessageThread = onMessageThread();
                received = std::move (reply);
            },
            stop.get_token());
        ASSERT_TRUE (context.sentCallback);
        EXPECT_EQ (context.sentUrl.getPath(), "/api/v1/status");

        // Token and source share one stop state, so a stop requested after sending is still seen
        // through the stored copy. This context doesn't act on it, and the reply below is
        // delivered all the same.
        stop.request_stop();
        EXPECT_TRUE (context.sentStop.stop_requested()) << "the caller's token reaches send";

        context.answerFromAnotherThread (replyWithBody ("pass"));
        // The test itself occupies the message thread, so a posted callback can't have run yet; a
        // value here would mean a direct call.
        EXPECT_FALSE (received.has_value()) << "posted, not called on the HTTP thread";
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return received.has_value(); }));
        EXPECT_TRUE (ranOnMessageThread);
        EXPECT_EQ (received->body, "pass");
        EXPECT_EQ (received->status, 200);
    }

    // The callback throws while the message loop runs it, so the exception has to be caught and
    // logged there instead of leaving the loop.
    TEST (SendWithCallback, WhatTheCallbackThrowsIsLoggedAndGoesNoFurther)
    {
        const test::LogCapture capture (getCloudLogger());
        RecordingContext context;
        context.sendWithCallback (requestTo ("http://host/a"), [] (HttpReply) { throw std::runtime_error ("x"); });
        context.answerFromAnotherThread (replyWithBody ("a"));
        // Waiting for the log line makes sure the throwing callback is over before the second
        // request is sent.
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return capture.contains ("Http completion threw: x"); }));

        // The message loop goes on serving the next reply.
        bool secondRan = false;
        context.sendWithCallback (requestTo ("http://host/b"), [&] (HttpReply) { secondRan = true; });
        context.answerFromAnotherThread (replyWithBody ("b"));
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return secondRan; }));
    }

    // sendWithCallback hands send a wrapper that isn't empty, so the callback check passes even
    // though the caller gave nullptr.
    TEST (SendWithCallback, AnEmptyCallbackStillSendsAndPostsNothing)
    {
        const test::LogCapture capture (getCloudLogger());
        RecordingContext context;
        context.sendWithCallback (requestTo ("http://host/a"), nullptr);
        ASSERT_TRUE (context.sentCallback) << "the wrapper is what send receives";
        context.answerFromAnotherThread (replyWithBody ("a"));
        // Nothing is expected to happen, so there is no condition to wait for; a fixed time gives
        // a wrongly posted call the chance to throw and be logged.
        test::pumpMessagesFor (std::chrono::milliseconds (50));
        EXPECT_TRUE (capture.texts().empty());
    }

    // Calls send directly, without the wrapper, so the empty callback reaches checkCallback. A
    // query can carry credentials, which is why the logged URL has to end before the question
    // mark.
    TEST (HttpContextCallbackCheck, ARequestWithoutCallbackIsLoggedWithoutItsQueryAndDropped)
    {
        const test::LogCapture capture (getCloudLogger());
        RecordingContext context;
        context.send (requestTo ("http://127.0.0.2:8470/api/v1/oidc/token?code=secret"), nullptr, {});
        EXPECT_FALSE (context.sentCallback);
        ASSERT_EQ (capture.texts(), std::vector<std::string> {
                                        "Request was made with no callback: http://127.0.0.2:8470/api/v1/oidc/token" });
        // The assertion above has established that there is exactly one line, so front is valid.
        EXPECT_EQ (capture.lines().front().level, spdlog::level::critical);
    }
} // namespace
} // namespace tolvin
