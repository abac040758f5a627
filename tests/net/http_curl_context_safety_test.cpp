/*
 * Confronts the HTTP context with servers and addresses that misbehave, and checks that each
 * transfer ends with the right error, within its limits and without telling secrets. Most tests
 * add a fault to the local test server, send one request and look at the reply. The certificate
 * test starts an HTTPS server of its own, and the connection test needs a socket that does not
 * answer. The log test comes last: it sends secrets in several places of a request and a reply,
 * stops the context and then searches all that was logged.
 */
#include "net/http_curl_context.h"

#include "foundation/logging.h"
#include "tests/net/curl_context_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/net/running_http_context.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

// What no server can make a transfer do: speak another protocol, redirect
// without end, hang while connecting, skip the peer's certificate, size a
// buffer from what it announces, or put a secret into the log.
namespace tolvin::test
{
namespace
{
    // A row is either a URL with a foreign scheme, requested directly, or an ordinary path whose
    // answer redirects to one.
    struct ProtocolCase
    {
        const char* what;
        std::string url;      ///< requested on the file host when relative
        std::string redirect; ///< the Location the stand-in answers with; empty: none
        CURLcode error;
    };

    class OnlyHttp : public CurlContextTest, public ::testing::WithParamInterface<ProtocolCase>
    {
    };

    TEST_P (OnlyHttp, RefusesEveryOtherScheme)
    {
        const auto& refused = GetParam();
        if (! refused.redirect.empty())
            server().addFault ({ .kind = "redirect",
                                 .path = "/jump",
                                 .parameters = { { "location", juce::String (refused.redirect) } } });
        const auto url = refused.url.starts_with ("/") ? server().files() + refused.url : refused.url;
        const auto reply = sendAndWait (get (url));
        EXPECT_EQ (reply.error, curlError (refused.error)) << reply.error.message();
        // An entry for root is what a passwd file would show, so this catches a local file that
        // was read in spite of the error.
        EXPECT_EQ (reply.body.find ("root:"), std::string::npos);
    }

    // libcurl keeps the schemes allowed for the first URL apart from those allowed after a
    // redirect, so limiting one does not limit the other. The rows try both, and file in each
    // position.
    INSTANTIATE_TEST_SUITE_P (
        Schemes, OnlyHttp,
        ::testing::Values (
            ProtocolCase { "file URL", "file:///etc/passwd", "", CURLE_UNSUPPORTED_PROTOCOL },
            ProtocolCase { "dict URL", "dict://127.0.0.3:2628/d:x", "", CURLE_UNSUPPORTED_PROTOCOL },
            ProtocolCase { "redirect to a file", "/jump", "file:///etc/passwd", CURLE_UNSUPPORTED_PROTOCOL },
            ProtocolCase { "redirect to ftp", "/jump", "ftp://127.0.0.3:21/x", CURLE_UNSUPPORTED_PROTOCOL },
            ProtocolCase { "redirect to gopher", "/jump", "gopher://127.0.0.3:70/x", CURLE_UNSUPPORTED_PROTOCOL }),
        NameFromWhat());

    TEST_F (CurlContextTest, AnEndlessRedirectStopsAfterTenFollowed)
    {
        server().addFault ({ .kind = "redirect_loop", .path = "/loop" });
        const auto reply = sendAndWait (get (server().files() + "/loop"));
        // The tenth redirect is followed and answered with yet another one. Going on would take an
        // eleventh, so the transfer fails here instead of returning that last answer.
        EXPECT_EQ (reply.error, curlError (CURLE_TOO_MANY_REDIRECTS));
        EXPECT_EQ (server().requests().size(), 11u) << "the first request and ten redirects";
    }

    // Not built on the shared fixture, because it needs a server that offers HTTPS.
    TEST (HttpCurlContextTls, RefusesACertificateNobodyTrusts)
    {
        StandinHttp secure (Standin::Options { .https = true });
        const auto status = secure.standin.base ("api_https") + "/status";

        std::promise<HttpReply> replied;
        secure.http.send (get (status), [&] (HttpReply reply) { replied.set_value (std::move (reply)); });
        auto sent = replied.get_future();
        ASSERT_EQ (sent.wait_for (CurlContextTest::replyLimit), std::future_status::ready);
        const auto reply = sent.get();
        secure.stopSource.request_stop();

        EXPECT_EQ (reply.error, curlError (CURLE_PEER_FAILED_VERIFICATION)) << reply.error.message();
        // The handshake fails before a request is sent, so there can be no answer to keep.
        EXPECT_TRUE (reply.body.empty());
        // Checked for both entry points, so that neither leaves out the verification. This works
        // after the stop request because sendSync does not need the HTTP thread.
        EXPECT_EQ (secure.http.sendSync (get (status)).error, curlError (CURLE_PEER_FAILED_VERIFICATION));
    }

    /** A port of 127.0.0.1 whose queue of connections is full, so that a new
        connection is never answered and a connect waits until it gives up. */
    class UnansweredPort
    {
    public:
        UnansweredPort()
        {
            // Zeroed, so the port is 0 and the system picks a free one. getsockname then reads
            // back which, for the tests to use and for the filling connection below.
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            socklen_t length = sizeof (address);
            EXPECT_EQ (bind (listener, reinterpret_cast<sockaddr*> (&address), length), 0);
            EXPECT_EQ (listen (listener, 0), 0);
            EXPECT_EQ (getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length), 0);
            port = ntohs (address.sin_port);
            // With a backlog of 0 one connection that is never accepted fills the queue.
            EXPECT_EQ (connect (filler, reinterpret_cast<sockaddr*> (&address), length), 0);
        }

        // Both sockets stay open as long as the object lives. Without the listener a connect would
        // be refused at once instead of waiting.
        ~UnansweredPort()
        {
            close (filler);
            close (listener);
        }

        // A copy would close the same two descriptors a second time.
        UnansweredPort (const UnansweredPort&) = delete;
        UnansweredPort& operator= (const UnansweredPort&) = delete;

        int port = 0;

    private:
        // Both sockets are made by initialisers, which run before the constructor's body, so bind
        // and connect can use them there.
        int listener = socket (AF_INET, SOCK_STREAM, 0);
        int filler = socket (AF_INET, SOCK_STREAM, 0);
    };

    // libcurl alone would wait 300 s for the connection; the stall guard only
    // watches a running transfer.
    TEST_F (CurlContextTest, AConnectionThatIsNeverAnsweredGivesUpAfterTwentySeconds)
    {
        const UnansweredPort unanswered;
        // A steady clock, so that an adjustment of the system time cannot falsify the wait.
        const auto started = std::chrono::steady_clock::now();
        const auto reply = sendAndWait (get ("http://127.0.0.1:" + std::to_string (unanswered.port) + "/"));
        const auto waited = std::chrono::steady_clock::now() - started;

        EXPECT_EQ (reply.error, curlError (CURLE_OPERATION_TIMEDOUT)) << reply.error.message();
        EXPECT_EQ (reply.status, HttpReply::noStatus);
        // The lower bound leaves a second for inexact timers and rules out a connection that
        // failed at once. The upper one leaves room for a slow machine and is still far from 300
        // s.
        EXPECT_GE (waited, std::chrono::seconds (19));
        EXPECT_LT (waited, std::chrono::seconds (40));
    }

    // The same sizes are tried with and without a data callback, since the limit holds for what
    // the reply keeps in memory and not for what is streamed.
    struct BodyCase
    {
        const char* what;
        std::int64_t size;
        bool toDataCallback;
        CURLcode error;
    };

    class BodyInMemory : public CurlContextTest, public ::testing::WithParamInterface<BodyCase>
    {
    };

    TEST_P (BodyInMemory, StopsAtTheLimit)
    {
        const auto& body = GetParam();
        auto request = get (makeFile ("limit.bin", body.size));
        // Counted on the HTTP thread and read here once sendAndWait has returned, so no atomic is
        // needed.
        std::int64_t given = 0;
        if (body.toDataCallback)
            request.onData = [&given] (const char*, std::size_t size, std::int64_t, std::int64_t)
            {
                given += static_cast<std::int64_t> (size);
                // Accepts each piece whole; a smaller count would end the transfer with the same
                // write error that the limit gives.
                return size;
            };
        const auto reply = sendAndWait (std::move (request));

        EXPECT_EQ (reply.error, curlError (body.error));
        if (body.toDataCallback)
        {
            EXPECT_EQ (given, body.size);
        }
        else if (body.error == CURLE_OK)
        {
            EXPECT_EQ (reply.body.size(), static_cast<std::size_t> (body.size));
        }
        // Holds in every case, also after the error: the body may keep what came before the limit,
        // but no byte beyond it.
        EXPECT_LE (reply.body.size(), HttpCurlContext::maxBodyBytes);
    }

    // Signed, to match the sizes in the rows. The limit itself is still allowed, and limit + 1 is
    // the smallest body that fails.
    constexpr std::int64_t limit = HttpCurlContext::maxBodyBytes;

    INSTANTIATE_TEST_SUITE_P (Sizes, BodyInMemory,
                              ::testing::Values (BodyCase { "at the limit", limit, false, CURLE_OK },
                                                 BodyCase { "one byte over", limit + 1, false, CURLE_WRITE_ERROR },
                                                 BodyCase { "over but streamed", limit + 1, true, CURLE_OK }),
                              NameFromWhat());

    // The parameter is the Content-Length that the server announces, whatever the file's real
    // size.
    class AnnouncedLength : public CurlContextTest, public ::testing::WithParamInterface<std::int64_t>
    {
    };

    // A server may announce any length; the body is what arrives.
    TEST_P (AnnouncedLength, IsNeverAnAllocationSize)
    {
        server().addFault ({ .kind = "huge_length",
                             .path = "/small.bin",
                             .parameters = { { "length", juce::int64 { GetParam() } } } });
        const auto reply = sendAndWait (get (makeFile ("small.bin", 1000)));
        // The connection ends after 1000 bytes, far short of the announcement, which libcurl
        // reports as a partial file. The bytes that did arrive are kept.
        EXPECT_EQ (reply.error, curlError (CURLE_PARTIAL_FILE)) << reply.error.message();
        // The announced number is passed on as it came, so a caller must not take contentLength
        // for the size of the body.
        EXPECT_EQ (reply.contentLength, GetParam());
        EXPECT_EQ (reply.body, fileBytes (1000));
    }

    // 2^62 bytes could not be allocated at all, while a system that overcommits memory might grant
    // 2^40, one TiB. The shifts start from a 64-bit one, because an int is too narrow for them.
    INSTANTIATE_TEST_SUITE_P (Lengths, AnnouncedLength,
                              ::testing::Values (std::int64_t { 1 } << 62, std::int64_t { 1 } << 40));

    // Every secret below holds "s3cr3t"; the log at trace level shows the
    // exchanges but none of them.
    TEST_F (TracedCurlContextTest, TheLogHoldsNoCredentialQueryOrBody)
    {

        // The first two places for a secret: the token in the Authorization header, and the code
        // and state in the query.
        context->setBearerToken (server().api(), "s3cr3t-t0ken");
        sendAndWait (get (server().api() + "/users/whoami?code=s3cr3t-c0de&state=s3cr3t-st4te"));

        HttpRequest form (HttpRequest::Method::Post, CurlUrl (server().api() + "/form"));
        // Form fields travel in the body, so this secret could leak through a trace of the data
        // sent.
        form.formFields = { { "refresh_token", "s3cr3t-f0rm" } };
        sendAndWait (std::move (form));

        HttpRequest raw (HttpRequest::Method::Put, CurlUrl (server().files() + "/put"));
        raw.setBody ("s3cr3t-b0dy", "text/plain");
        sendAndWait (std::move (raw));

        // Here the secret comes from the server, in the query of the Location header. The page
        // behind it then answers with a secret body, which covers the receiving side.
        server().addFault ({ .kind = "redirect",
                             .path = "/jump",
                             .parameters = { { "location", juce::String (server().files()
                                                                         + "/landed?X-Amz-Signature=s3cr3t-s1g") } } });
        server().addFault (
            { .kind = "status", .path = "/landed", .parameters = { { "status", 200 }, { "body", "s3cr3t-r3ply" } } });
        sendAndWait (get (server().files() + "/jump"));

        // Sent without a callback, which is logged with the request's address, so the query must
        // be missing from that line too.
        context->send (get (server().api() + "/nobody?code=s3cr3t-n0ne"), {});
        // Every line the HTTP thread writes, to its last, is checked.
        stopAndDestroy();

        // Looks for the part that all the secrets share, so one search covers them all. The sizes
        // expected below fit two of them: the reply "s3cr3t-r3ply" has 12 bytes and the upload
        // "s3cr3t-b0dy" has 11.
        for (const auto& text : capture->texts())
            EXPECT_EQ (text.find ("s3cr3t"), std::string::npos) << text;
        // The exchanges themselves are there: the log is not merely silent.
        for (const auto* shown : { "> GET /api/v1/users/whoami HTTP/1.1", "> Authorization:", "< Location: ",
                                   "<= 12 bytes received", "=> 11 bytes sent", "Request was made with no callback: " })
            EXPECT_TRUE (capture->contains (shown)) << shown;
    }
} // namespace
} // namespace tolvin::test
