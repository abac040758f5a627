/*
 * Builds requests, sends them to a local test server and then compares what the server recorded
 * with what should have gone out. The largest table runs each kind of request twice, once through
 * send and once through sendSync, so the two ways cannot drift apart unnoticed. The other tests
 * cover bodies that are easily cut short, which host a bearer token may reach, and at what moment
 * the token is read. Each test waits for its reply before it looks at the server's record, since
 * the request is known to have arrived by then.
 */
#include "net/http_curl_context.h"

#include "tests/net/curl_context_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/plain_http.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

// What reaches the server: the request line, headers and body that each kind
// of request makes, through send and through sendSync alike.
namespace tolvin::test
{
namespace
{
    using Method = HttpRequest::Method;
    using Header = std::pair<std::string, std::optional<std::string>>; ///< no value: the header must be absent

    // The defaults describe a plain GET without a body, so a row names just what differs. The
    // members above the inner comment build the request and those below are expected at the
    // server. Designated initialisers must follow the order of declaration, so moving a member
    // breaks the rows.
    struct SentCase
    {
        const char* what = "";
        Method method = Method::Get;
        std::unordered_map<std::string, std::string> form {};
        std::string body {};
        std::string contentType {};
        std::optional<std::int64_t> resumeFrom {};
        // What the server saw.
        const char* sentMethod = "GET";
        std::string sentBody {};
        std::vector<Header> headers {};
    };

    // The second axis of the table: which of the context's two entry points carries the request.
    enum class Path
    {
        send,
        sendSync
    };

    class SentRequest : public CurlContextTest, public ::testing::WithParamInterface<std::tuple<SentCase, Path>>
    {
    protected:
        // Hides the difference between the entry points, so the test body reads the same for both:
        // send delivers its reply through a callback that sendAndWait waits for, while sendSync
        // returns it.
        HttpReply carryOut (HttpRequest request)
        {
            if (std::get<Path> (GetParam()) == Path::send)
                return sendAndWait (std::move (request));
            return context->sendSync (std::move (request));
        }
    };

    TEST_P (SentRequest, ReachesTheServerAsBuilt)
    {
        const auto& sent = std::get<SentCase> (GetParam());
        // The URL brings a query of its own, to show that it arrives unchanged even when form
        // fields are sent, which travel in the body.
        HttpRequest request (sent.method, CurlUrl (server().files() + "/anything?kept=1"));
        request.formFields = sent.form;
        // Called for every row, also with an empty body and type. The rows that expect no
        // Content-Type show that an empty type adds no header.
        request.setBody (sent.body, sent.contentType);
        request.resumeFrom = sent.resumeFrom;

        const auto reply = carryOut (std::move (request));
        EXPECT_FALSE (reply.error) << reply.error.message();

        const auto seen = onlyRequest();
        EXPECT_EQ (seen.method, sent.sentMethod);
        EXPECT_EQ (seen.path, "/anything");
        EXPECT_EQ (seen.query, "kept=1");
        EXPECT_EQ (seen.body, sent.sentBody);
        EXPECT_EQ (seen.bodyLength, static_cast<juce::int64> (sent.sentBody.size()));
        // The server's record gives an optional too, so one comparison covers both cases: a header
        // with this value, or with std::nullopt no such header at all.
        for (const auto& [name, value] : sent.headers)
            EXPECT_EQ (seen.header (name), value) << name;
        EXPECT_EQ (seen.header ("User-Agent"), userAgent);
        EXPECT_EQ (seen.header ("X-Os-Info"), "Linux");
    }

    // Shared by the rows with form fields. One of them also sets a raw body of type text/plain and
    // still expects this type, so the fields replace the body's type along with its bytes.
    const auto formType = std::optional<std::string> ("application/x-www-form-urlencoded");

    // Twelve rows times two paths give 24 tests. Each form field is written as name=value&, so
    // even a single one ends in an ampersand. In "a b&c" the space becomes %20 and the ampersand
    // %26, which keeps the value from splitting into two fields. Resuming from 0 is not the same
    // as not resuming: the first sends "bytes=0-", the second no Range header.
    INSTANTIATE_TEST_SUITE_P (
        Cases, SentRequest,
        ::testing::Combine (
            ::testing::Values (
                SentCase { .what = "form field on a GET",
                           .form = { { "limit", "1000" } },
                           .sentBody = "limit=1000&",
                           .headers = { { "Content-Type", formType } } },
                SentCase { .what = "form value escaped",
                           .form = { { "q", "a b&c" } },
                           .sentBody = "q=a%20b%26c&",
                           .headers = { { "Content-Type", formType } } },
                SentCase { .what = "form fields win over the raw body",
                           .method = Method::Post,
                           .form = { { "a", "1" } },
                           .body = "raw",
                           .contentType = "text/plain",
                           .sentMethod = "POST",
                           .sentBody = "a=1&",
                           .headers = { { "Content-Type", formType } } },
                SentCase { .what = "raw body with its type",
                           .method = Method::Post,
                           .body = R"({"k":1})",
                           .contentType = "application/json",
                           .sentMethod = "POST",
                           .sentBody = R"({"k":1})",
                           .headers = { { "Content-Type", "application/json" } } },
                SentCase { .what = "resume from zero", .resumeFrom = 0, .headers = { { "Range", "bytes=0-" } } },
                SentCase {
                    .what = "resume from an offset", .resumeFrom = 1234, .headers = { { "Range", "bytes=1234-" } } },
                SentCase { .what = "no resume no range no type",
                           .headers = { { "Range", std::nullopt }, { "Content-Type", std::nullopt } } },
                SentCase { .what = "empty PUT sends no body",
                           .method = Method::Put,
                           .sentMethod = "PUT",
                           .headers = { { "Transfer-Encoding", std::nullopt }, { "Content-Type", std::nullopt } } },
                SentCase { .what = "PUT uploads its body",
                           .method = Method::Put,
                           .body = "uploaded bytes",
                           .contentType = "application/octet-stream",
                           .sentMethod = "PUT",
                           .sentBody = "uploaded bytes",
                           .headers = { { "Content-Length", "14" }, { "Content-Type", "application/octet-stream" } } },
                SentCase { .what = "HEAD", .method = Method::Head, .sentMethod = "HEAD" },
                SentCase { .what = "DELETE", .method = Method::Delete, .sentMethod = "DELETE" },
                SentCase { .what = "OPTIONS", .method = Method::Options, .sentMethod = "OPTIONS" }),
            ::testing::Values (Path::send, Path::sendSync)),
        [] (const auto& info)
        {
            // The path has to be part of the name, because every row occurs twice and GoogleTest
            // demands unique names within a suite.
            return caseName (std::get<SentCase> (info.param).what)
                   + (std::get<Path> (info.param) == Path::send ? "_send" : "_sendSync");
        });

    // A raw body is handed over with its length, so a zero byte does not end it.
    TEST_F (CurlContextTest, ARawBodyHoldingAZeroByteGoesOutWhole)
    {
        HttpRequest request (HttpRequest::Method::Post, CurlUrl (server().files() + "/zero"));
        // The length of 3 is given explicitly: a std::string made from the literal alone would end
        // at the zero byte and hold just "a".
        request.setBody (std::string ("a\0b", 3), "application/octet-stream");
        sendAndWait (std::move (request));

        // The request log is read raw: JUCE's JSON parser refuses the escaped zero byte.
        const auto log = nlohmann::json::parse (plainHttpExchange (server().base ("control") + "/log", "GET").body);
        ASSERT_EQ (log["requests"].size(), 1u);
        // The length is checked besides the text, so a body cut at the zero byte would show up as
        // 1.
        EXPECT_EQ (log["requests"][0]["body_length"], 3);
        EXPECT_EQ (log["requests"][0]["body"], std::string ("a\0b", 3));
    }

    // A big upload goes out whole through the read callback, however libcurl
    // slices it, and lands at a presigned address of the file host.
    TEST_F (CurlContextTest, ALargePutArrivesWhole)
    {
        // The API is asked for an upload address first, and this call carries the token. The
        // upload itself goes to the address in the answer.
        context->setBearerToken (server().api(), server().accessToken());
        const auto address =
            sendAndWait (HttpRequest (HttpRequest::Method::Get, CurlUrl (server().api() + "/vesk/logs")));
        ASSERT_EQ (address.status, 200) << address.body;
        const auto presigned = juce::JSON::parse (address.body)["presignedURL"].toString().toStdString();
        ASSERT_FALSE (presigned.empty()) << address.body;

        // Three MiB do not fit into one of libcurl's upload buffers, so the body must be read in
        // many slices, each going on where the last one ended.
        const auto bytes = fileBytes (3 << 20);
        HttpRequest upload (HttpRequest::Method::Put, CurlUrl (presigned));
        upload.setBody (bytes, "application/octet-stream");
        const auto reply = sendAndWait (std::move (upload));
        ASSERT_EQ (reply.status, 200);

        // The server keeps an upload under the last part of its path: for "/upload/abc" the file
        // is uploads/abc.
        const auto token = CurlUrl (presigned).getPath().substr (std::string ("/upload/").size());
        juce::MemoryBlock kept;
        ASSERT_TRUE (server().dataFolder().getChildFile ("uploads").getChildFile (token).loadFileAsData (kept));
        // Built with the size of the file, so the comparison covers its length and any zero bytes,
        // not merely the text up to the first one.
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), bytes);
    }

    // Both services are names that the test server turns into a base address. An authorization of
    // std::nullopt means that the header must not be sent at all, not that it is empty.
    struct BearerCase
    {
        const char* what;
        const char* tokenService; ///< where the token was stored
        const char* requestService;
        bool useBearerToken;
        std::optional<std::string> authorization;
    };

    class BearerToken : public CurlContextTest, public ::testing::WithParamInterface<BearerCase>
    {
    };

    TEST_P (BearerToken, GoesOnlyToItsHost)
    {
        const auto& bearer = GetParam();
        // Stored under a longer address of the same host and then replaced through the bare one. A
        // token belongs to the host, so path and query do not make a second entry, and "old" must
        // not turn up in a request.
        context->setBearerToken (server().base (bearer.tokenService) + "/any/path?x=1", "old");
        context->setBearerToken (server().base (bearer.tokenService), "t0ken");
        HttpRequest request (HttpRequest::Method::Get, CurlUrl (server().base (bearer.requestService) + "/seen"));
        // A matching host is not enough: the request must also want the token, as the row without
        // the flag shows.
        request.useBearerToken = bearer.useBearerToken;
        sendAndWait (std::move (request));
        EXPECT_EQ (onlyRequest().header ("Authorization"), bearer.authorization);
    }

    INSTANTIATE_TEST_SUITE_P (
        Hosts, BearerToken,
        ::testing::Values (BearerCase { "own host", "api", "api", true, "Bearer t0ken" },
                           BearerCase { "own host without the flag", "api", "api", false, std::nullopt },
                           BearerCase { "another host", "api", "files", true, std::nullopt },
                           BearerCase { "files host token", "files", "files", true, "Bearer t0ken" }),
        NameFromWhat());

    // A redirect from the API to the file host must not carry the API's token along.
    TEST_F (CurlContextTest, AFollowedRedirectToAnotherHostCarriesNoToken)
    {
        context->setBearerToken (server().api(), "t0ken");
        // Faults match the full path as the server sees it, and the API's base address already
        // contains /api/v1.
        server().addFault ({ .kind = "redirect",
                             .path = "/api/v1/jump",
                             .parameters = { { "location", juce::String (server().files() + "/landed") } } });
        const auto reply = sendAndWait (HttpRequest (HttpRequest::Method::Get, CurlUrl (server().api() + "/jump")));
        // Nothing exists at /landed, so the 404 is the file host's answer and shows that the
        // redirect was followed.
        EXPECT_EQ (reply.status, 404);

        const auto seen = server().requests();
        ASSERT_EQ (seen.size(), 2u);
        // The first request must carry the token, or its absence from the second would prove
        // nothing.
        EXPECT_EQ (seen[0].header ("Authorization"), "Bearer t0ken");
        EXPECT_EQ (seen[1].path, "/landed");
        EXPECT_EQ (seen[1].header ("Authorization"), std::nullopt);
    }

    // A token set after a request was handed over does not change that request.
    TEST_F (CurlContextTest, TheTokenIsTakenWhenTheRequestIsSent)
    {
        // A context of its own that is not running yet: the request stays queued until start,
        // which puts the change of token for certain between handing over and sending.
        HttpCurlContext notStarted (userAgent);
        std::promise<HttpReply> replied;
        notStarted.send (HttpRequest (HttpRequest::Method::Get, CurlUrl (server().api() + "/seen")),
                         [&] (HttpReply reply) { replied.set_value (std::move (reply)); });
        notStarted.setBearerToken (server().api(), "late");
        std::stop_source stop;
        notStarted.start (stop.get_token());
        ASSERT_EQ (replied.get_future().wait_for (replyLimit), std::future_status::ready);
        // Destroying a std::stop_source does not request a stop, and this one is destroyed before
        // the context, so the HTTP thread has to be told here.
        stop.request_stop();
        // The token was in place before the transfer ran, yet the request goes out without it:
        // send takes what holds at the time of the call, which here was no token.
        EXPECT_EQ (onlyRequest().header ("Authorization"), std::nullopt);
    }
} // namespace
} // namespace tolvin::test
