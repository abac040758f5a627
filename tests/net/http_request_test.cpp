/*
 * Checks what an HttpRequest would send as its body and type, and how an HttpReply folds a
 * transfer error and a status into one outcome, without starting a transfer. Two tables drive
 * this: each row is copied into a fresh request or reply, and the computed result is compared with
 * what the row expects. Plain tests beside them cover several form fields at once, the default
 * values, the cancelled reply and the conversion of times.
 */
#include "net/http_context.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    const CurlUrl target ("http://127.0.0.1:8470/api/v1/vesk/owned");

    // GoogleTest looks for PrintTo in the namespace of the type it prints, so the case types must
    // stay in this unnamed namespace, where the using-declaration makes it visible.
    struct BodyCase
    {
        std::string what;
        std::unordered_map<std::string, std::string> formFields;
        std::string body;
        std::string contentType;
        std::string sentBody;
        std::string sentContentType;
    };

    class RequestBody : public ::testing::TestWithParam<BodyCase>
    {
    };

    TEST_P (RequestBody, IsTheFormOrTheRawBody)
    {
        // All rows use Get, so a row that expects a body also shows that formBody() does not hold
        // it back for that method.
        const auto& c = GetParam();
        HttpRequest request (HttpRequest::Method::Get, target);
        request.formFields = c.formFields;
        request.setBody (c.body, c.contentType);
        EXPECT_EQ (request.formBody(), c.sentBody);
        EXPECT_EQ (request.sentContentType(), c.sentContentType);
    }

    const std::string formType = "application/x-www-form-urlencoded";

    // A row has at most one form field because an unordered_map gives no fixed order to compare
    // with. Each pair ends with an ampersand, the last one too: "a b&c" gives a, %20, b, %26, c
    // and then the closing &. With a form field present the raw body and its type are both
    // ignored; without one, the type goes out only if the body is not empty.
    INSTANTIATE_TEST_SUITE_P (
        HttpRequest, RequestBody,
        ::testing::Values (
            BodyCase { "list limit ends with an ampersand", { { "limit", "1000" } }, "", "", "limit=1000&", formType },
            BodyCase { "blank and ampersand escaped", { { "v", "a b&c" } }, "", "", "v=a%20b%26c&", formType },
            BodyCase { "unreserved kept and UTF8 in upper case hex",
                       { { "n-._~", "\xc3\xa9=+/" } },
                       "",
                       "",
                       "n-._~=%C3%A9%3D%2B%2F&",
                       formType },
            BodyCase { "form fields win over the body and its type",
                       { { "a", "1" } },
                       "{}",
                       "application/json",
                       "a=1&",
                       formType },
            BodyCase { "empty form value", { { "a", "" } }, "", "", "a=&", formType },
            BodyCase { "raw body with its type", {}, "{\"a\":1}", "application/json", "{\"a\":1}", "application/json" },
            BodyCase { "type of an empty body is not sent", {}, "", "application/octet-stream", "", "" },
            BodyCase { "raw body without a type", {}, "abc", "", "abc", "" }),
        test::NameFromWhat());

    TEST (HttpRequest, EveryFormFieldIsSentOnce)
    {
        HttpRequest request (HttpRequest::Method::Post, target);
        request.formFields = { { "grant_type", "refresh_token" }, { "refresh_token", "r t" }, { "client_id", "c" } };
        const auto sent = request.formBody();
        // The order of the pairs is not fixed, so the lengths are compared, 25 + 20 + 12 = 57, and
        // then each pair is looked for. A missing pair fails the search, a repeated one makes the
        // text too long.
        EXPECT_EQ (sent.size(), std::string ("grant_type=refresh_token&refresh_token=r%20t&client_id=c&").size());
        for (const auto* pair : { "grant_type=refresh_token&", "refresh_token=r%20t&", "client_id=c&" })
            EXPECT_NE (sent.find (pair), std::string::npos) << pair;
    }

    TEST (HttpRequest, StartsWithTheDefaultsAndACopyOfTheUrl)
    {
        CurlUrl url ("http://host/p");
        const HttpRequest request (HttpRequest::Method::Put, url);
        url.appendQuery ("a", "1");
        EXPECT_EQ (request.url.toString(), "http://host/p");
        EXPECT_EQ (request.method, HttpRequest::Method::Put);
        EXPECT_FALSE (request.resumeFrom.has_value());
        EXPECT_EQ (request.lowSpeedTime, 15);
        EXPECT_TRUE (request.followRedirects);
        EXPECT_TRUE (request.useBearerToken);
        EXPECT_FALSE (request.onData);
    }

    struct OutcomeCase
    {
        std::string what;
        std::error_code error;
        std::int32_t status;
        std::error_code outcome;
    };

    class ReplyOutcome : public ::testing::TestWithParam<OutcomeCase>
    {
    };

    TEST_P (ReplyOutcome, FollowsTheRule)
    {
        HttpReply reply;
        reply.error = GetParam().error;
        reply.status = GetParam().status;
        EXPECT_EQ (reply.outcome(), GetParam().outcome);
    }

    // Error codes compare by value and category, so a success has to come back as a default code;
    // a zero in another category would not equal this one.
    const std::error_code noError;
    const std::error_code couldNotConnect (7, networkErrorCategory());

    // The rows 399 and 400 mark the limit between success and failure. A transfer error comes
    // first: couldNotConnect with status 500 or 200 gives couldNotConnect, and the status counts
    // only without an error.
    INSTANTIATE_TEST_SUITE_P (
        HttpReply, ReplyOutcome,
        ::testing::Values (
            OutcomeCase { "ok", noError, 200, noError }, OutcomeCase { "partial content", noError, 206, noError },
            OutcomeCase { "redirect is a success", noError, 302, noError },
            OutcomeCase { "399 is a success", noError, 399, noError },
            OutcomeCase { "400 fails by status", noError, 400, { 400, httpStatusCodeCategory() } },
            OutcomeCase { "404 fails by status", noError, 404, { 404, httpStatusCodeCategory() } },
            OutcomeCase {
                "no status without error fails by status", noError, 9999, { 9999, httpStatusCodeCategory() } },
            OutcomeCase { "transfer error before a status", couldNotConnect, 9999, couldNotConnect },
            OutcomeCase { "transfer error wins over a failing status", couldNotConnect, 500, couldNotConnect },
            OutcomeCase { "transfer error during a 200", couldNotConnect, 200, couldNotConnect },
            OutcomeCase { "cancelled", makeCancelledError(), 9999, makeCancelledError() }),
        test::NameFromWhat());

    TEST (HttpReply, ACancelledReplyHoldsOnlyTheCancellation)
    {
        const auto reply = makeCancelledReply();
        EXPECT_TRUE (reply.isCancelled());
        EXPECT_EQ (reply.error, std::error_code (1, httpCancellationCategory()));
        EXPECT_EQ (reply.status, 9999);
        EXPECT_EQ (reply.url, CurlUrl());
        EXPECT_TRUE (reply.body.empty());
        EXPECT_TRUE (reply.contentType.empty());
        EXPECT_EQ (reply.outcome(), makeCancelledError());

        HttpReply failed;
        // The value 1 is the same as in a cancellation and only the category differs, so
        // isCancelled() cannot go by the number alone.
        failed.error = { 1, networkErrorCategory() };
        EXPECT_FALSE (failed.isCancelled()) << "libcurl's code 1 is not a cancellation";
    }

    TEST (HttpReply, ModificationTimesAreTicksOfOneHundredNanosecondsSince1970)
    {
        // One second is 10'000'000 ticks of 100 ns, so -1 gives -10'000'000 and 1'700'000'000
        // gives 17 followed by fifteen zeros.
        EXPECT_EQ (HttpReply::timeFromCurlSeconds (-1).time_since_epoch().count(), -10'000'000);
        EXPECT_EQ (HttpReply::timeFromCurlSeconds (1'700'000'000).time_since_epoch().count(), 17'000'000'000'000'000);
        // to_time_t() takes the system clock's own tick, which may differ from 100 ns, hence the
        // cast.
        EXPECT_EQ (
            std::chrono::system_clock::to_time_t (std::chrono::time_point_cast<std::chrono::system_clock::duration> (
                HttpReply::timeFromCurlSeconds (1'700'000'000))),
            std::time_t (1'700'000'000));
        // A fresh reply holds one second before 1970, which keeps it apart from a real time of 0.
        EXPECT_EQ (HttpReply().lastModified, HttpReply::timeFromCurlSeconds (-1));
    }
} // namespace
} // namespace tolvin
