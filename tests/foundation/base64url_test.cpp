/*
 * Checks that constructing a Base64Url from text either keeps the text unchanged, padding
 * included, or throws BadFormatException. One table drives both outcomes.
 */
#include "foundation/base64url.h"

#include <gtest/gtest.h>

namespace
{
struct Base64UrlCase
{
    const char* text;
    bool valid;
};

class Base64UrlCheck : public ::testing::TestWithParam<Base64UrlCase>
{
};

TEST_P (Base64UrlCheck, AcceptsOnlyBase64UrlAndKeepsTheText)
{
    const auto& [text, valid] = GetParam();
    if (valid)
        EXPECT_EQ (tolvin::Base64Url (text).getText(), text);
    else
        EXPECT_THROW (tolvin::Base64Url { text }, tolvin::Base64Url::BadFormatException);
}

// One character beyond a multiple of four, like the 5 in "abcde", cannot encode whole bytes.
// Padding is optional but must complete the last group of four: "ab==" passes and "ab=" fails.
INSTANTIATE_TEST_SUITE_P (Texts, Base64UrlCheck,
                          ::testing::Values (Base64UrlCase { "", true }, Base64UrlCase { "-_AZaz09", true },
                                             Base64UrlCase { "ab", true }, Base64UrlCase { "abc", true },
                                             Base64UrlCase { "ab==", true }, Base64UrlCase { "abc=", true },
                                             Base64UrlCase { "abcde", false }, Base64UrlCase { "abcdefghi", false },
                                             Base64UrlCase { "a===", false }, Base64UrlCase { "ab=", false },
                                             Base64UrlCase { "ab==cd==", false }, Base64UrlCase { "ab+c", false },
                                             Base64UrlCase { "ab/c", false }, Base64UrlCase { "ab c", false }));
} // namespace
