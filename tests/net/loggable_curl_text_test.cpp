/*
 * Feeds raw transfer text to loggableCurlLines() and compares the returned lines, in order, with
 * those expected once credentials, queries and trailing blanks are gone.
 */
#include "net/loggable_curl_text.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    struct TextCase
    {
        const char* what;
        std::string text;
        // Empty when nothing of the text remains; a blank line is dropped, not returned as an
        // empty string.
        std::vector<std::string> lines;
    };

    class LoggableCurlText : public ::testing::TestWithParam<TextCase>
    {
    };

    TEST_P (LoggableCurlText, KeepsNoCredentialNoQueryAndNoTrailingJunk)
    {
        EXPECT_EQ (loggableCurlLines (GetParam().text), GetParam().lines);
    }

    // A credential header keeps its name and colon and loses the rest, in lower case too, but only
    // where the name starts the line: "X-Note: Authorization: none" stays whole. A query goes from
    // its question mark up to the next blank or quote, so "/a?x=1 to /b?y=2" becomes "/a to /b".
    // The header block has four line ends, the last one after an empty line, and gives three
    // lines.
    INSTANTIATE_TEST_SUITE_P (
        Lines, LoggableCurlText,
        ::testing::Values (
            TextCase { "bearer header", "Authorization: Bearer abc.def\r\n", { "Authorization:" } },
            TextCase { "header name in lower case", "authorization: Bearer abc", { "authorization:" } },
            TextCase { "proxy credential", "Proxy-Authorization: Basic dXNlcjpwdw==", { "Proxy-Authorization:" } },
            TextCase {
                "cookies both ways", "Cookie: session=1\r\nSet-Cookie: session=2\r\n", { "Cookie:", "Set-Cookie:" } },
            TextCase { "a header that only mentions the name",
                       "X-Note: Authorization: none",
                       { "X-Note: Authorization: none" } },
            TextCase { "request line",
                       "GET /api/v1/oidc/auth?code=c0de&state=s HTTP/1.1",
                       { "GET /api/v1/oidc/auth HTTP/1.1" } },
            TextCase { "redirect target",
                       "Location: http://127.0.0.3:80/f.bin?X-Amz-Signature=abc\r\n",
                       { "Location: http://127.0.0.3:80/f.bin" } },
            TextCase { "quoted address in a text",
                       "Issue another request to this URL: 'http://h/p?code=1'",
                       { "Issue another request to this URL: 'http://h/p'" } },
            TextCase { "two queries on one line", "from /a?x=1 to /b?y=2 done", { "from /a to /b done" } },
            TextCase {
                "trailing blanks and controls", "Connected to 127.0.0.1 \t\r\n\v\f", { "Connected to 127.0.0.1" } },
            TextCase { "header block",
                       "GET / HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer t\r\n\r\n",
                       { "GET / HTTP/1.1", "Host: a", "Authorization:" } },
            TextCase { "nothing left", " \r\n", {} }),
        test::NameFromWhat());
} // namespace
} // namespace tolvin
