#include "app/fetch_list.h"

#include "net/web_services.h"

#include "foundation/logging.h"
#include "tests/app/record_samples.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvin::cloud
{
namespace
{
    using tolvin::test::PrintTo;

    using nlohmann::json;
    using test::StandinFault;

    // Throws std::bad_variant_access when the result holds an error, so a failed fetch ends the
    // test instead of passing for an empty list.
    template <typename Record>
    std::vector<std::string> productNames (const ListOrError<Record>& result)
    {
        std::vector<std::string> names;
        for (const auto& record : std::get<std::vector<Record>> (result))
            names.push_back (record.product.name.toStdString());
        return names;
    }

    // A result that holds records gives a default error code, whose value is 0, so a test that
    // expects an error reports a plain mismatch and does not throw.
    template <typename Record>
    std::error_code errorOf (const ListOrError<Record>& result)
    {
        const auto* error = std::get_if<std::error_code> (&result);
        return error != nullptr ? *error : std::error_code();
    }

    /** An owned element whose product has the name. */
    json ownedNamed (const std::string& name)
    {
        // Starts from a complete sample element, so the name is the only thing that differs and
        // the element still converts to a record.
        auto element = test::ownedElement();
        element["product"]["name"] = name;
        return element;
    }

    /** A stand-in with the sample catalogue, the HTTP context signed in to its web API. */
    class ListAgainstStandin : public ::testing::Test, public test::StandinHttp
    {
    protected:
        ListAgainstStandin() { signInToApi(); }

        CurlUrl url (std::string_view path) const { return CurlUrl (standin.api() + std::string (path)); }

        // The filter accepts every element, so an error from this call comes from the transport,
        // the status or the conversion, not from filtering.
        ListOrError<ProductOwned> fetchOwned()
        {
            return fetchList<ProductOwned> (
                http, url (apiPath::ownedProducts), [] (const json&) { return true; }, "data");
        }

        /** The next list request answers with this status and body. */
        void answerNextList (int status, const std::string& body, const std::string& contentType = "application/json")
        {
            // The wildcard covers the owned and the discover list alike, so one helper serves
            // both. With a count of 1 the fault is gone after the first matching request, and a
            // second fetch in the same test would get the sample catalogue again.
            standin.addFault (StandinFault { .kind = "status",
                                             .path = "/api/v1/vesk/*",
                                             .count = 1,
                                             .parameters = { { "status", status },
                                                             { "body", juce::String (body) },
                                                             { "content_type", juce::String (contentType) } } });
        }

        // As a member it is built before the constructor's body runs, so a line logged while
        // signing in would be captured too. Tests that expect an empty log or exactly one line
        // rely on signing in being silent.
        test::LogCapture log { getCloudLogger() };
    };

    TEST_F (ListAgainstStandin, ReadsTheSampleLibraryWithOneGetOfAtMostAThousand)
    {
        const auto owned = fetchOwned();
        // An assertion that ends the test, because front() below needs a list that is not empty.
        ASSERT_EQ (productNames (owned), (std::vector<std::string> { "Aurora Keys", "Nimbus Verb", "Cirrus Pads" }));
        const auto& aurora = std::get<std::vector<ProductOwned>> (owned).front();
        EXPECT_EQ (aurora.iteration.tier, Tier::stable);
        ASSERT_EQ (aurora.artifacts.size(), 3u);
        EXPECT_EQ (aurora.artifacts[1].size, 204800u);
        EXPECT_EQ (aurora.artifacts[1].platform, Platform::any);

        const auto requests = standin.requests();
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].method, "GET");
        EXPECT_EQ (requests[0].path, "/api/v1/vesk/owned");
        // The limit is sent in the body of the GET, with the trailing ampersand, while the path
        // checked above stays bare.
        EXPECT_EQ (requests[0].body, "limit=1000&");
        EXPECT_TRUE (requests[0].header ("Authorization").has_value());
        EXPECT_TRUE (log.texts().empty());
    }

    TEST_F (ListAgainstStandin, ReadsTheSampleOffersThroughTheProgramsAddresses)
    {
        const test::ScopedEnvironmentVariable api ("TOLVIN_API_BASE", standin.api());
        EXPECT_EQ (productNames (fetchDiscoverProducts (http)),
                   (std::vector<std::string> { "Strata Drums", "Quill Bass" }));
        EXPECT_EQ (productNames (fetchOwnedProducts (http)),
                   (std::vector<std::string> { "Aurora Keys", "Nimbus Verb", "Cirrus Pads" }));
    }

    // One prepared reply with the error it must give. The text in what also becomes the test's
    // name through NameFromWhat.
    struct ReplyCase
    {
        std::string what;
        int status;
        std::string body;
        std::string contentType;
        std::error_code expected;
        std::string logged; ///< a fragment of the one error line, with {url} for the list's URL
    };

    class ListReply : public ListAgainstStandin, public ::testing::WithParamInterface<ReplyCase>
    {
    };

    // Checks the two halves of a failure together: the caller gets only a broad error, while the
    // single log line carries the detail needed to find the cause.
    TEST_P (ListReply, FailsWithTheUserFacingErrorAndSaysWhy)
    {
        const auto& c = GetParam();
        answerNextList (c.status, c.body, c.contentType);
        EXPECT_EQ (errorOf (fetchOwned()), c.expected);

        const auto logged = juce::String (c.logged).replace ("{url}", standin.api() + "/vesk/owned").toStdString();
        ASSERT_EQ (log.lines().size(), 1u);
        EXPECT_EQ (log.lines()[0].level, spdlog::level::err);
        EXPECT_NE (log.lines()[0].text.find (logged), std::string::npos) << log.lines()[0].text;
    }

    const std::string malformedOwned =
        "API: Malformed response, converting to tolvin::cloud::ProductOwned from: {url}\n";

    // The cases show that an error status is judged before the body: 500 gives a server error
    // although its body is a valid empty list. 302 is not treated as such a status, so its HTML
    // page fails later, in the JSON parser. 401 and 403 share the authorisation error, 408 counts
    // as a network error and 400 as a protocol error. In the case without an iteration, the good
    // first element does not save the list.
    INSTANTIATE_TEST_SUITE_P (
        FetchList, ListReply,
        ::testing::Values (
            ReplyCase { "empty object", 200, "{}", "application/json", UserFacingApiError::Api_ProtocolErr,
                        malformedOwned + "[json.exception.out_of_range.403] key 'data' not found\n {}" },
            ReplyCase { "redirect page", 302, "<html>moved</html>", "text/html", UserFacingApiError::Api_ProtocolErr,
                        malformedOwned + "[json.exception.parse_error" },
            ReplyCase { "reply that is an array", 200, "[]", "application/json", UserFacingApiError::Api_ProtocolErr,
                        malformedOwned + "[json.exception.type_error.304]" },
            ReplyCase {
                "element without iteration", 200,
                json { { "data", { ownedNamed ("A"), json { { "product", ownedNamed ("B")["product"] } } } } }.dump(),
                "application/json", UserFacingApiError::Api_ProtocolErr, "key 'iteration' not found" },
            ReplyCase { "data that is one number", 200, R"({"data": 7})", "application/json",
                        UserFacingApiError::Api_ProtocolErr, "cannot use at() with number" },
            ReplyCase { "unauthorised", 401, "{}", "application/json", UserFacingApiError::Api_AuthErr,
                        "API: 401: {url}" },
            ReplyCase { "forbidden", 403, "{}", "application/json", UserFacingApiError::Api_AuthErr,
                        "API: 403: {url}" },
            ReplyCase { "bad request", 400, "{}", "application/json", UserFacingApiError::Api_ProtocolErr,
                        "API: 400: {url}" },
            ReplyCase { "request time out", 408, "", "text/plain", UserFacingApiError::Api_NetworkErr,
                        "API: 408: {url}" },
            ReplyCase { "server error with a list", 500, R"({"data": []})", "application/json",
                        UserFacingApiError::Api_ServerErr, "API: 500: {url}" }),
        test::NameFromWhat());

    // The value placed under "data" and the product names expected from it, in order.
    struct ListCase
    {
        std::string what;
        json data;
        std::vector<std::string> names;
    };

    class ListRead : public ListAgainstStandin, public ::testing::WithParamInterface<ListCase>
    {
    };

    TEST_P (ListRead, GivesTheRecordsInOrder)
    {
        const auto& c = GetParam();
        // The extra "next" member shows that other keys beside "data" do not disturb the reading.
        answerNextList (200, json { { "data", c.data }, { "next", "ignored" } }.dump());
        EXPECT_EQ (productNames (fetchOwned()), c.names);
        EXPECT_TRUE (log.texts().empty());
    }

    // Null reads as an empty list, not as an error. A braced list of pairs that each begin with a
    // string becomes a JSON object, and nlohmann::json keeps object keys sorted, so "zeta" then
    // "alpha" comes out as A, Z. The array case keeps its own order, B, A.
    INSTANTIATE_TEST_SUITE_P (
        FetchList, ListRead,
        ::testing::Values (ListCase { "empty array", json::array(), {} }, ListCase { "null", nullptr, {} },
                           ListCase { "array", { ownedNamed ("B"), ownedNamed ("A") }, { "B", "A" } },
                           ListCase { "object in key order",
                                      { { "zeta", ownedNamed ("Z") }, { "alpha", ownedNamed ("A") } },
                                      { "A", "Z" } }),
        test::NameFromWhat());

    TEST_F (ListAgainstStandin, DropsTheWholeListForOneBadElementOfAThousand)
    {
        json data = json::array();
        for (int i = 0; i < 1000; ++i)
            data.push_back (ownedNamed ("Product " + std::to_string (i)));
        // Only the last element is spoiled, with 4 digits where 64 are needed, so 999 good records
        // come before the failure and must still be dropped.
        data[999]["artifacts"][0]["sha256"] = "abcd";
        answerNextList (200, json { { "data", data } }.dump());

        EXPECT_EQ (errorOf (fetchOwned()), UserFacingApiError::Api_ProtocolErr);
        const auto lines = log.texts();
        ASSERT_EQ (lines.size(), 1u);
        const auto& line = lines[0];
        EXPECT_NE (line.find ("64 hexadecimal digits"), std::string::npos);
        // Keys are written in sorted order, which is why "artifacts" comes first in the element.
        EXPECT_NE (line.find (R"({"data":[{"artifacts")"), std::string::npos) << "the body's start is shown";
        EXPECT_LT (line.size(), 2048u) << "the body is cut";
    }

    TEST_F (ListAgainstStandin, NeverCutsALoggedBodyInsideALetter)
    {
        // The letter takes two bytes, C3 A9, at positions 1024 and 1025. A cut after 1024 bytes
        // would keep only C3, which is broken UTF-8, so the logged text must end after the 1023
        // spaces. The body is no JSON either, which is what gets it logged.
        answerNextList (200, std::string (1023, ' ') + "\xc3\xa9");
        EXPECT_EQ (errorOf (fetchOwned()), UserFacingApiError::Api_ProtocolErr);
        ASSERT_EQ (log.lines().size(), 1u);
        EXPECT_TRUE (log.lines()[0].text.ends_with (std::string (1023, ' '))) << "the cut falls before the letter";
    }

    TEST_F (ListAgainstStandin, FailsWithNetworkErrorWhenTheServiceIsGone)
    {
        const auto list = url (apiPath::ownedProducts);
        standin.stop();
        EXPECT_EQ (errorOf (fetchList<ProductOwned> (
                       http, list, [] (const json&) { return true; }, "data")),
                   UserFacingApiError::Api_NetworkErr);
        EXPECT_TRUE (log.contains ("API: Couldn't connect to server: " + list.toString())) << log.texts().at (0);
    }

    TEST_F (ListAgainstStandin, FailsOnABodyThatIsNoJson)
    {
        standin.addFault (StandinFault { .kind = "malformed_json", .path = "/api/v1/vesk/owned", .count = 1 });
        EXPECT_EQ (errorOf (fetchOwned()), UserFacingApiError::Api_ProtocolErr);
        EXPECT_TRUE (log.contains ("API: Malformed response"));
    }

    // Elements with no products, two products or no "products" key are skipped without an error,
    // unlike an element that passes the filter and then fails to convert, which fails the whole
    // list.
    TEST_F (ListAgainstStandin, DiscoverReadsOnlyElementsWithOneProduct)
    {
        // The first product is renamed after the array is put in, so the array given must hold at
        // least one.
        auto offer = [] (const std::string& name, json products)
        {
            auto element = test::discoverElement();
            element["products"] = std::move (products);
            element["products"][0]["name"] = name;
            return element;
        };
        auto product = test::discoverElement()["products"][0];
        auto withoutProducts = test::discoverElement();
        withoutProducts.erase ("products");
        auto none = test::discoverElement();
        none["products"] = json::array();
        const json data = { none, offer ("One", { product }), offer ("Two", { product, product }), withoutProducts };
        answerNextList (200, json { { "data", data } }.dump());

        EXPECT_EQ (
            productNames (fetchList<ProductDiscover> (
                http, url (apiPath::discoverProducts), [] (const json& e) { return hasSingleProduct (e); }, "data")),
            (std::vector<std::string> { "One" }));
    }

    TEST (SingleProductFilter, FollowsTheJsonSizeRule)
    {
        // The rule is json::size() == 1, whatever the type: a string counts as 1, null as 0, and
        // an object by its members. A missing key gives false.
        const std::pair<const char*, bool> cases[] = {
            { R"({"products": [1]})", true },     { R"({"products": []})", false },
            { R"({"products": [1, 2]})", false }, { R"({"products": {"a": 1}})", true },
            { R"({"products": "one"})", true },   { R"({"products": null})", false },
            { R"({"iterations": [1]})", false },
        };
        for (const auto& [element, single] : cases)
            EXPECT_EQ (hasSingleProduct (json::parse (element)), single) << element;
        // An element that is itself an array is not merely filtered out: the filter throws.
        EXPECT_THROW (hasSingleProduct (json::array ({ 1 })), json::type_error);
    }

    // The text has size 1, so the filter lets it through, and the conversion to a record is what
    // rejects it. The caller then gets an error, not an empty list.
    TEST_F (ListAgainstStandin, DiscoverFailsOnAProductsTextThatPassesTheFilter)
    {
        auto element = test::discoverElement();
        element["products"] = "Strata Drums";
        answerNextList (200, json { { "data", { element } } }.dump());
        EXPECT_EQ (
            errorOf (fetchList<ProductDiscover> (
                http, url (apiPath::discoverProducts), [] (const json& e) { return hasSingleProduct (e); }, "data")),
            UserFacingApiError::Api_ProtocolErr);
        EXPECT_TRUE (log.contains ("converting to tolvin::cloud::ProductDiscover"));
    }
} // namespace
} // namespace tolvin::cloud
