/*
 * Sends real requests to a local test server and checks two things: the HttpReply that comes back,
 * and the arguments that a request's data callback is given. The reply tests are table rows that
 * pair a function building the request with one checking the reply, and a single parameterised
 * body runs them. The data callback tests share a Collector that notes every call, so sizes,
 * offsets, running totals and threads can be compared once the reply is there. Files and faults
 * must be set up on the server before the request is sent, because the answer depends on them.
 */
#include "net/http_curl_context.h"

#include "tests/net/curl_context_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// What a reply holds for each kind of answer, and what the data callback is given.
namespace tolvin::test
{
namespace
{
    // The request is a function and not a finished value, because the table is built without a
    // fixture object. The row's function gets the fixture when its test runs, and can then create
    // files and add faults for that test alone.
    struct ReplyCase
    {
        const char* what;
        std::function<HttpRequest (CurlContextTest&)> request;
        std::function<void (const HttpReply&)> check;
    };

    class Reply : public CurlContextTest, public ::testing::WithParamInterface<ReplyCase>
    {
    };

    // The argument is evaluated first, so the row's files and faults exist before the transfer
    // starts, and check sees a finished reply.
    TEST_P (Reply, HoldsWhatTheAnswerGave)
    {
        GetParam().check (sendAndWait (GetParam().request (*this)));
    }

    // Equality of std::error_code compares the category as well as the value, so the checks use
    // the zero of curlError's category and not a default std::error_code.
    const std::error_code success = curlError (CURLE_OK);

    INSTANTIATE_TEST_SUITE_P (
        Answers, Reply,
        ::testing::Values (
            ReplyCase { "a file",
                        [] (CurlContextTest& t)
                        {
                            auto url = t.makeFile ("a.bin", 1000);
                            const auto file = CurlContextTest::server().dataFolder().getChildFile ("files/a.bin");
                            // Set after makeFile, since writing the file would replace the time.
                            // It is given in milliseconds but ends in whole seconds, which is all
                            // that an HTTP date can carry, so nothing is lost on the way.
                            file.setLastModificationTime (juce::Time (1577934245000)); // 2020-01-02 03:04:05 UTC
                            return get (url);
                        },
                        [] (const HttpReply& reply)
                        {
                            EXPECT_EQ (reply.error, success);
                            EXPECT_EQ (reply.status, 200);
                            EXPECT_EQ (reply.body, CurlContextTest::fileBytes (1000));
                            EXPECT_EQ (reply.contentLength, 1000);
                            EXPECT_EQ (reply.contentType, "application/octet-stream");
                            // The 1577934245 seconds set above times 10,000,000: lastModified
                            // counts ticks of 100 ns from the Unix epoch.
                            EXPECT_EQ (reply.lastModified.time_since_epoch().count(), 15779342450000000);
                            // A reply's url is the target of a redirect that was left unfollowed,
                            // not the address of the request, so an ordinary answer leaves it
                            // invalid.
                            EXPECT_FALSE (reply.url.isValid());
                        } },
            ReplyCase { "HEAD of a file",
                        [] (CurlContextTest& t)
                        { return HttpRequest (HttpRequest::Method::Head, CurlUrl (t.makeFile ("h.bin", 300))); },
                        [] (const HttpReply& reply)
                        {
                            EXPECT_EQ (reply.status, 200);
                            // The length comes from the header and not from counting the body: a
                            // HEAD answer announces 300 bytes and sends none.
                            EXPECT_EQ (reply.contentLength, 300);
                            EXPECT_TRUE (reply.body.empty());
                        } },
            ReplyCase { "an answer without a modification time",
                        [] (CurlContextTest&) { return get (CurlContextTest::server().api() + "/status"); },
                        [] (const HttpReply& reply)
                        {
                            EXPECT_EQ (reply.body, R"({"status": "pass"})");
                            EXPECT_EQ (reply.contentType, "application/json");
                            // libcurl reports an unknown modification time as -1 seconds. The
                            // reply holds that value converted like any other time, so callers
                            // compare with the converted -1 to find out that there was none.
                            EXPECT_EQ (reply.lastModified, HttpReply::timeFromCurlSeconds (-1));
                        } },
            ReplyCase { "not found is no transfer error",
                        [] (CurlContextTest&) { return get (CurlContextTest::server().files() + "/missing"); },
                        [] (const HttpReply& reply)
                        {
                            EXPECT_EQ (reply.error, success);
                            EXPECT_EQ (reply.status, 404);
                            // error and status stay separate, and outcome() joins them: the
                            // transfer went well, so the 404 becomes the error, in the category of
                            // HTTP status codes.
                            EXPECT_EQ (reply.outcome(), std::error_code (404, httpStatusCodeCategory()));
                        } },
            ReplyCase { "a redirect not followed",
                        [] (CurlContextTest&)
                        {
                            // Nothing has to listen at the target address, because the client does
                            // not go there.
                            CurlContextTest::server().addFault (
                                { .kind = "redirect",
                                  .path = "/jump",
                                  .parameters = { { "location", "http://127.0.0.3:9/t?a=1" } } });
                            auto request = get (CurlContextTest::server().files() + "/jump");
                            request.followRedirects = false;
                            return request;
                        },
                        [] (const HttpReply& reply)
                        {
                            EXPECT_EQ (reply.error, success);
                            EXPECT_EQ (reply.status, 302);
                            // The whole Location is kept, its query included, so that the caller
                            // can follow it without help.
                            EXPECT_EQ (reply.url, CurlUrl ("http://127.0.0.3:9/t?a=1"));
                            // A 302 that the caller asked to see is no failure, unlike the 404
                            // above, so outcome() converts to false.
                            EXPECT_FALSE (reply.outcome());
                        } },
            ReplyCase { "a redirect followed",
                        [] (CurlContextTest& t)
                        {
                            // The target has to exist, or the followed request would end in a 404
                            // and the body could not show which file was reached.
                            const auto target = t.makeFile ("target.bin", 10);
                            CurlContextTest::server().addFault (
                                { .kind = "redirect",
                                  .path = "/jump",
                                  .parameters = { { "location", juce::String (target) } } });
                            return get (CurlContextTest::server().files() + "/jump");
                        },
                        [] (const HttpReply& reply)
                        {
                            EXPECT_EQ (reply.status, 200);
                            EXPECT_EQ (reply.body, CurlContextTest::fileBytes (10));
                            // Once the redirect has been followed there is no target left to
                            // report, so url is as invalid as for a plain file.
                            EXPECT_FALSE (reply.url.isValid());
                        } },
            ReplyCase { "a connection dropped in the body",
                        [] (CurlContextTest& t)
                        {
                            // The fault is tied to the path of the file made below, so both must
                            // name cut.bin. The answer stops after 100 of the file's 1000 bytes.
                            CurlContextTest::server().addFault (
                                { .kind = "drop", .path = "/cut.bin", .parameters = { { "after", 100 } } });
                            return get (t.makeFile ("cut.bin", 1000));
                        },
                        [] (const HttpReply& reply)
                        {
                            EXPECT_EQ (reply.error, curlError (CURLE_PARTIAL_FILE));
                            // The status line arrived before the connection broke, so a reply can
                            // hold 200 and an error at once. A caller that looks at the status
                            // alone would take the 100 bytes for the whole file.
                            EXPECT_EQ (reply.status, 200);
                            EXPECT_EQ (reply.body, CurlContextTest::fileBytes (100));
                        } },
            ReplyCase { "a refused connection", [] (CurlContextTest&) { return get ("http://127.0.0.1:9/"); },
                        [] (const HttpReply& reply)
                        {
                            // Relies on nothing listening at port 9 of the loopback address. With
                            // no answer at all, the status is noStatus and not some HTTP code.
                            EXPECT_EQ (reply.error, curlError (CURLE_COULDNT_CONNECT));
                            EXPECT_EQ (reply.status, HttpReply::noStatus);
                        } },
            ReplyCase { "a URL that does not parse", [] (CurlContextTest&) { return get ("http://exa mple.com/"); },
                        [] (const HttpReply& reply)
                        {
                            // The space makes the host invalid. The mistake is reported through
                            // the reply like a network error, so callers need no second way of
                            // handling it.
                            EXPECT_EQ (reply.error, curlError (CURLE_URL_MALFORMAT));
                            EXPECT_EQ (reply.status, HttpReply::noStatus);
                        } }),
        NameFromWhat());

    /** One call of a data callback. */
    struct Piece
    {
        std::size_t size;
        std::int64_t offset;
        // The total before this call, without the piece being handed over: the first call gets 0.
        std::int64_t acceptedSoFar;
        std::thread::id thread;
    };

    /** A data callback that keeps the bytes and records each call; it
        accepts what acceptFor returns, and throws where throwAt says. */
    struct Collector
    {
        std::string bytes;
        std::vector<Piece> pieces;
        // By default each piece is accepted whole. A test replaces this to return a smaller count.
        std::function<std::uint64_t (std::size_t size)> acceptFor = [] (std::size_t size) { return size; };
        // The index of the call that throws, counted from 0. SIZE_MAX is never reached, so the
        // default does not throw.
        std::size_t throwAt = SIZE_MAX;

        // The returned function holds a pointer to this Collector, which must therefore outlive
        // the transfer and stay where it is. There is no lock: the tests read the members after
        // the reply has arrived, when no further call comes.
        HttpRequest::DataCallback callback()
        {
            return [this] (const char* data, std::size_t size, std::int64_t offset, std::int64_t acceptedSoFar)
            {
                // Recorded before the throw below, so a call that throws still counts in pieces
                // although its bytes are missing from bytes.
                pieces.push_back ({ size, offset, acceptedSoFar, std::this_thread::get_id() });
                if (pieces.size() - 1 == throwAt)
                    throw std::runtime_error ("x");
                bytes.append (data, size);
                return acceptFor (size);
            };
        }
    };

    using DataCallback = CurlContextTest;

    // One MiB is far more than the 16 KiB that libcurl by default hands to a write callback at
    // once, so the body has to arrive in several pieces and the running total can be checked.
    TEST_F (DataCallback, TakesTheBodyInPiecesCountingWhatItAccepted)
    {
        Collector collector;
        auto request = get (makeFile ("big.bin", 1 << 20));
        request.onData = collector.callback();
        const auto reply = sendAndWait (std::move (request));

        EXPECT_EQ (reply.error, success);
        // With a data callback the bytes go there and nowhere else; the reply keeps no second
        // copy.
        EXPECT_TRUE (reply.body.empty());
        EXPECT_EQ (collector.bytes, fileBytes (1 << 20));
        ASSERT_GT (collector.pieces.size(), 1u);
        std::int64_t accepted = 0;
        for (const auto& piece : collector.pieces)
        {
            EXPECT_EQ (piece.offset, 0);
            // With pieces of 16384 bytes, for example, the calls would get 0, 16384, 32768 and so
            // on: the sum of the sizes accepted earlier.
            EXPECT_EQ (piece.acceptedSoFar, accepted);
            EXPECT_NE (piece.thread, std::this_thread::get_id()) << "send's callbacks run on the HTTP thread";
            accepted += static_cast<std::int64_t> (piece.size);
        }
    }

    // sendSync carries out the transfer itself and does not pass it to the HTTP thread, so the
    // callback may use the caller's thread-bound state. The comparison of the bytes also proves
    // that the loop over the pieces is not empty.
    TEST_F (DataCallback, RunsOnTheCallingThreadOfSendSync)
    {
        Collector collector;
        auto request = get (makeFile ("sync.bin", 5000));
        request.onData = collector.callback();
        const auto reply = context->sendSync (std::move (request));
        EXPECT_EQ (reply.error, success);
        EXPECT_EQ (collector.bytes, fileBytes (5000));
        for (const auto& piece : collector.pieces)
            EXPECT_EQ (piece.thread, std::this_thread::get_id());
    }

    // The offset is where the body starts in the resource: the resume offset for
    // a 206, but 0 for the whole resource of a server that ignores Range, which
    // a writer at the resume offset would splice in at the wrong place.
    TEST_F (DataCallback, IsGivenWhereTheBodyStartsInTheResource)
    {
        struct Case
        {
            const char* name;
            bool ignoreRange;
            int status;
            std::int64_t offset;
        };
        // Both rows ask to resume at 100 of 300 bytes. The first gets a 206 with the last 200
        // bytes at offset 100, the second a 200 with all 300 bytes at offset 0.
        for (const auto& c : { Case { "resume.bin", false, 206, 100 }, Case { "whole.bin", true, 200, 0 } })
        {
            // Each row has a file name of its own, so the fault added for the second does not
            // reach the first.
            if (c.ignoreRange)
                server().addFault ({ .kind = "ignore_range", .path = std::string ("/") + c.name });
            Collector collector;
            auto request = get (makeFile (c.name, 300));
            request.resumeFrom = 100;
            request.onData = collector.callback();
            const auto reply = sendAndWait (std::move (request));

            EXPECT_EQ (reply.status, c.status) << c.name;
            // The bytes expected are those from the reported offset to the end, which ties the
            // offset to the content: writing the pieces there would rebuild the file.
            EXPECT_EQ (collector.bytes, fileBytes (300).substr (static_cast<std::size_t> (c.offset))) << c.name;
            // Without a piece the loop below would pass without having checked an offset.
            ASSERT_FALSE (collector.pieces.empty()) << c.name;
            for (const auto& piece : collector.pieces)
                EXPECT_EQ (piece.offset, c.offset) << c.name;
        }
    }

    TEST_F (DataCallback, ThatAcceptsLessAbortsWithTheWriteError)
    {
        Collector collector;
        // One byte less than offered. libcurl takes a count that differs from the size it handed
        // over as a failed write and ends the transfer.
        collector.acceptFor = [] (std::size_t size) { return size - 1; };
        auto request = get (makeFile ("short.bin", 1000));
        request.onData = collector.callback();
        EXPECT_EQ (sendAndWait (std::move (request)).error, curlError (CURLE_WRITE_ERROR));
        // The refusal takes effect at once: the callback is not called again.
        EXPECT_EQ (collector.pieces.size(), 1u);
    }

    // An exception must not pass through libcurl's C code, so it is caught around the callback and
    // logged. It does not abort the transfer, unlike a short count; a callback that wants to stop
    // has to return less and not throw.
    TEST_F (DataCallback, ThatThrowsIsLoggedAndTheTransferGoesOnWithoutCountingThePiece)
    {
        const LogCapture capture (getCloudLogger());
        Collector collector;
        collector.throwAt = 0;
        auto request = get (makeFile ("throws.bin", 1 << 20));
        request.onData = collector.callback();
        const auto reply = sendAndWait (std::move (request));

        EXPECT_EQ (reply.error, success);
        EXPECT_EQ (capture.count ("Http write threw: x"), 1);
        ASSERT_GT (collector.pieces.size(), 1u);
        // The first piece was handed over but not accepted, so the second call still gets a total
        // of 0.
        EXPECT_EQ (collector.pieces[1].acceptedSoFar, 0);
        // The Collector throws before it appends, so what it holds is the file without its first
        // piece.
        EXPECT_EQ (collector.bytes, fileBytes (1 << 20).substr (collector.pieces[0].size));
    }

    struct RangeHeaderCase
    {
        const char* what;
        const char* name;
    };

    class ContentRange : public CurlContextTest, public ::testing::WithParamInterface<RangeHeaderCase>
    {
    };

    // The offset comes from the answer's Content-Range, whatever the request asked
    // for and in whatever letter case the header's name arrives.
    TEST_P (ContentRange, GivesTheOffsetInAnyLetterCase)
    {
        // The fault replaces the whole answer: a 206 with 100 bytes of body and a Content-Range
        // whose name is spelled as the row says. The headers are passed as a JSON object, built
        // from text because its key varies.
        server().addFault ({ .kind = "status",
                             .path = "/part",
                             .parameters = { { "status", 206 },
                                             { "body", juce::String::repeatedString ("z", 100) },
                                             { "headers", juce::JSON::parse (juce::String ("{\"") + GetParam().name
                                                                             + "\": \"bytes 100-199/200\"}") } } });
        Collector collector;
        auto request = get (server().files() + "/part");
        // Asks for the start while the answer says 100, so an offset of 100 can have come from the
        // header alone.
        request.resumeFrom = 0;
        request.onData = collector.callback();
        const auto reply = sendAndWait (std::move (request));

        EXPECT_EQ (reply.status, 206);
        ASSERT_FALSE (collector.pieces.empty());
        for (const auto& piece : collector.pieces)
            EXPECT_EQ (piece.offset, 100);
    }

    INSTANTIATE_TEST_SUITE_P (Names, ContentRange,
                              ::testing::Values (RangeHeaderCase { "as written", "Content-Range" },
                                                 RangeHeaderCase { "lower case", "content-range" },
                                                 RangeHeaderCase { "upper case", "CONTENT-RANGE" }),
                              NameFromWhat());

    // Reply callbacks of send run on the HTTP thread, not on the thread that sent.
    TEST_F (CurlContextTest, ReplyCallbacksRunOnTheHttpThread)
    {
        std::promise<std::thread::id> replied;
        context->send (get (server().api() + "/status"),
                       [&] (HttpReply) { replied.set_value (std::this_thread::get_id()); });
        // Waiting with a limit turns a callback that never comes into a failed test instead of one
        // that hangs.
        auto thread = replied.get_future();
        ASSERT_EQ (thread.wait_for (replyLimit), std::future_status::ready);
        EXPECT_NE (thread.get(), std::this_thread::get_id());
    }
} // namespace
} // namespace tolvin::test
