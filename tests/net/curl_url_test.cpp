#include "net/curl_url.h"

#include "tests/support/case_name.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using Parameters = std::unordered_map<std::string, std::string>;

    struct ParseCase
    {
        std::string what;
        std::string text;
        bool valid;
        bool unknownScheme;
        std::string full;
        std::string host;
        std::string path;
        std::string query;
    };

    class UrlParse : public ::testing::TestWithParam<ParseCase>
    {
    };

    TEST_P (UrlParse, GivesTheParts)
    {
        const auto& c = GetParam();
        const CurlUrl url (c.text);
        EXPECT_EQ (url.isValid(), c.valid);
        EXPECT_EQ (url.hasUnknownScheme(), c.unknownScheme);
        EXPECT_EQ (url.toString(), c.full);
        EXPECT_EQ (url.getHost(), c.host);
        EXPECT_EQ (url.getPath(), c.path);
        EXPECT_EQ (url.getPart (CURLUPART_QUERY), c.query);
    }

    INSTANTIATE_TEST_SUITE_P (
        CurlUrl, UrlParse,
        ::testing::Values (ParseCase { "sign in callback", "app.tolvin://oidc/cb?code=1&state=2", true, true,
                                       "app.tolvin://oidc/cb?code=1&state=2", "oidc", "/oidc/cb", "code=1&state=2" },
                           ParseCase { "sign out callback", "app.tolvin://oidc/logout", true, true,
                                       "app.tolvin://oidc/logout", "oidc", "/oidc/logout", "" },
                           ParseCase { "https with port and query", "https://api.example.test:8443/api/v1/status?x=%41",
                                       true, false, "https://api.example.test:8443/api/v1/status?x=%41",
                                       "api.example.test", "/api/v1/status", "x=%41" },
                           ParseCase { "http without path", "http://127.0.0.1:8470", true, false,
                                       "http://127.0.0.1:8470/", "127.0.0.1", "/", "" },
                           ParseCase { "no scheme", "not a url", false, false, "", "", "", "" },
                           ParseCase { "empty text", "", false, false, "", "", "", "" },
                           ParseCase { "bad port", "http://host:99999999/", false, false, "", "", "", "" }),
        test::NameFromWhat());

    TEST (CurlUrl, AnEmptyUrlIsNotValidAndHasNoParts)
    {
        const CurlUrl url;
        EXPECT_FALSE (url.isValid());
        EXPECT_FALSE (url.hasUnknownScheme());
        EXPECT_EQ (url.getLastResult(), CURLUE_OK);
        EXPECT_EQ (url.toString(), "");
        EXPECT_EQ (url.getPath(), "");
        EXPECT_TRUE (url.getQueryParameters().empty());
    }

    struct QueryCase
    {
        std::string what;
        std::string query;
        Parameters expected;
    };

    class UrlQuery : public ::testing::TestWithParam<QueryCase>
    {
    };

    TEST_P (UrlQuery, GivesTheDecodedParametersFirstNameWinning)
    {
        const CurlUrl url ("http://host/p?" + GetParam().query);
        ASSERT_TRUE (url.isValid());
        EXPECT_EQ (url.getQueryParameters(), GetParam().expected);
    }

    INSTANTIATE_TEST_SUITE_P (
        CurlUrl, UrlQuery,
        ::testing::Values (QueryCase { "two names", "code=1&state=2", { { "code", "1" }, { "state", "2" } } },
                           QueryCase { "first occurrence wins", "a=1&a=2", { { "a", "1" } } },
                           QueryCase { "empty value and bare name", "a=&b", { { "a", "" }, { "b", "" } } },
                           QueryCase { "percent decoded and plus a blank", "x=%41%2b+", { { "x", "A+ " } } },
                           QueryCase { "lower case hex", "x=%c3%a9", { { "x", "\xc3\xa9" } } },
                           QueryCase { "empty name", "=v", { { "", "v" } } },
                           QueryCase { "empty segments skipped", "&&a=1&&", { { "a", "1" } } },
                           QueryCase { "only the first equals splits", "a=b=c", { { "a", "b=c" } } },
                           QueryCase { "encoded names", "na%6De=1", { { "name", "1" } } },
                           QueryCase { "decoded text ends at NUL", "a=x%00y", { { "a", "x" } } }),
        test::NameFromWhat());

    TEST (CurlUrl, EqualityComparesTheFullTexts)
    {
        const CurlUrl url ("https://host/a?b=1");
        const CurlUrl copy (url);
        EXPECT_EQ (url, CurlUrl ("https://host/a?b=1"));
        EXPECT_EQ (url, copy);
        EXPECT_EQ (CurlUrl ("HTTPS://host/a?b=1"), url) << "libcurl renders the scheme in lower case";
        EXPECT_NE (url, CurlUrl ("https://host/a?b=2"));
        EXPECT_EQ (CurlUrl ("not a url"), CurlUrl()) << "two URLs that are not valid have the same empty text";
    }

    TEST (CurlUrl, ACopyOwnsAHandleOfItsOwn)
    {
        CurlUrl url ("http://host/p");
        const CurlUrl copy (url);
        url.appendQuery ("a", "1");
        EXPECT_EQ (url.toString(), "http://host/p?a=1");
        EXPECT_EQ (copy.toString(), "http://host/p");

        CurlUrl assigned;
        assigned = url;
        url.appendQuery ("b", "2");
        EXPECT_EQ (assigned.toString(), "http://host/p?a=1");

        const CurlUrl unknown ("app.tolvin://oidc/cb");
        const CurlUrl unknownCopy = unknown;
        EXPECT_TRUE (unknownCopy.hasUnknownScheme());
        EXPECT_EQ (unknownCopy.getPath(), "/oidc/cb");
    }

    TEST (CurlUrl, AMovedUrlKeepsItsParts)
    {
        CurlUrl url ("app.tolvin://oidc/cb?code=1");
        const CurlUrl moved (std::move (url));
        EXPECT_TRUE (moved.hasUnknownScheme());
        EXPECT_EQ (moved.getQueryParameters(), (Parameters { { "code", "1" } }));
    }

    // What appendQuery writes, getQueryParameters reads back as it was given.
    TEST (CurlUrl, AppendQueryEncodesAllButTheFirstEqualsSign)
    {
        CurlUrl url ("https://accounts.example.test/api/v1/oidc/auth");
        url.appendQuery ("redirect_uri", "app.tolvin://oidc/cb");
        url.appendQuery ("scope", "openid a=b&c");
        ASSERT_TRUE (url.isValid());
        EXPECT_EQ (url.getPart (CURLUPART_QUERY), "redirect_uri=app.tolvin%3a%2f%2foidc%2fcb&scope=openid+a%3db%26c");
        EXPECT_EQ (url.getQueryParameters(),
                   (Parameters { { "redirect_uri", "app.tolvin://oidc/cb" }, { "scope", "openid a=b&c" } }));
    }

    TEST (CurlUrl, AppendingToAnEmptyUrlLeavesItNotValid)
    {
        CurlUrl url;
        url.appendQuery ("a", "1");
        EXPECT_FALSE (url.isValid());
        EXPECT_NE (url.getLastResult(), CURLUE_OK);
        EXPECT_EQ (url.toString(), "");
    }

    struct LoggableCase
    {
        std::string what;
        std::string text;
        std::string loggable;
    };

    class UrlLoggable : public ::testing::TestWithParam<LoggableCase>
    {
    };

    TEST_P (UrlLoggable, LeavesOutCredentialsQueryAndFragment)
    {
        const CurlUrl url (GetParam().text);
        EXPECT_EQ (url.toLoggableString(), GetParam().loggable);
    }

    INSTANTIATE_TEST_SUITE_P (
        CurlUrl, UrlLoggable,
        ::testing::Values (
            LoggableCase { "query with a code", "app.tolvin://oidc/cb?code=secret&state=s", "app.tolvin://oidc/cb" },
            LoggableCase { "presigned upload", "http://127.0.0.3:8470/upload/tok?X-Signature=abc#frag",
                           "http://127.0.0.3:8470/upload/tok" },
            LoggableCase { "user and password", "https://user:pass@host/p", "https://host/p" },
            LoggableCase { "nothing to strip", "https://host/api/v1/status", "https://host/api/v1/status" },
            LoggableCase { "not valid", "not a url", "" }),
        test::NameFromWhat());

    TEST (CurlUrl, TheUrlLosesNothingWhenItsLoggableTextIsMade)
    {
        const CurlUrl url ("https://user:pass@host/p?code=1#f");
        EXPECT_EQ (url.toLoggableString(), "https://host/p");
        EXPECT_EQ (url.toString(), "https://user:pass@host/p?code=1#f");
    }

    TEST (MakeApiUrl, AppendsThePathToTheApiBase)
    {
        const test::ScopedEnvironmentVariable base ("TOLVIN_API_BASE", "https://api.example.test/api/v1");
        const auto url = makeApiUrl ("/users/whoami");
        ASSERT_TRUE (url.isValid());
        EXPECT_EQ (url.getPart (CURLUPART_SCHEME), "https");
        EXPECT_EQ (url.getHost(), "api.example.test");
        EXPECT_EQ (url.getPath(), "/api/v1/users/whoami");
    }

    TEST (MakeApiUrl, ReachesTheStandInByDefault)
    {
        const test::ScopedEnvironmentVariable base ("TOLVIN_API_BASE", std::nullopt);
        EXPECT_EQ (makeApiUrl ("/status").toString(), "http://127.0.0.1:8470/api/v1/status");
    }
} // namespace
} // namespace tolvin
