/*
 * Checks how the network layer's error codes present themselves: the name of each category, the
 * text for a value, the translation of an HTTP status into a user-facing error, and when two codes
 * count as equal. The first two parts are tables run through one parameterised test each. The last
 * is a plain test, because it is about pairs of codes. The texts are compared literally, so
 * rewording a message in a category makes these tests fail.
 */
#include "net/network_errors.h"

#include "tests/net/category_message.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace tolvin
{
namespace
{
    using test::CategoryMessage;
    using test::MessageCase;

    TEST_P (CategoryMessage, NamesTheCategoryAndWordsTheValue)
    {
        const auto& c = GetParam();
        // The category's name() is a C string, so its characters have to be compared, not the
        // pointers.
        EXPECT_STREQ (c.code.category().name(), c.categoryName.c_str());
        EXPECT_EQ (c.code.message(), c.message);
    }

    // The curl rows pin down a limit: 99 and below, even -1, get the text libcurl gives, while 100
    // and 150 get the category's own wording. An HTTP status is worded as its digits. The
    // cancellation text does not depend on the value, as the row with 7 shows. User-facing values
    // without a name, here 0 and 7, are reported with their number, so they can still be told
    // apart.
    INSTANTIATE_TEST_SUITE_P (
        NetworkErrors, CategoryMessage,
        ::testing::Values (
            MessageCase {
                "curl time out", { 28, networkErrorCategory() }, "NetworkError (curl)", "Timeout was reached" },
            MessageCase { "curl success", { 0, networkErrorCategory() }, "NetworkError (curl)", "No error" },
            MessageCase { "curl code 99 still asks libcurl",
                          { 99, networkErrorCategory() },
                          "NetworkError (curl)",
                          "Unrecoverable error in select/poll" },
            MessageCase { "curl code 100 is unknown",
                          { 100, networkErrorCategory() },
                          "NetworkError (curl)",
                          "Unknown NetworkError" },
            MessageCase { "curl code 150 is unknown",
                          { 150, networkErrorCategory() },
                          "NetworkError (curl)",
                          "Unknown NetworkError" },
            MessageCase { "negative curl code asks libcurl",
                          { -1, networkErrorCategory() },
                          "NetworkError (curl)",
                          "Unknown error" },
            MessageCase { "status 503", { 503, httpStatusCodeCategory() }, "HttpStatusCode", "503" },
            MessageCase { "status 404", { 404, httpStatusCodeCategory() }, "HttpStatusCode", "404" },
            MessageCase { "cancelled", makeCancelledError(), "HttpCancellation", "Http request cancelled" },
            MessageCase { "cancellation of another value",
                          { 7, httpCancellationCategory() },
                          "HttpCancellation",
                          "Http request cancelled" },
            MessageCase { "server error", UserFacingApiError::Api_ServerErr, "Online communication error",
                          "Api_ServerErr" },
            MessageCase { "network error", UserFacingApiError::Api_NetworkErr, "Online communication error",
                          "Api_NetworkErr" },
            MessageCase { "auth error", UserFacingApiError::Api_AuthErr, "Online communication error", "Api_AuthErr" },
            MessageCase { "protocol error", UserFacingApiError::Api_ProtocolErr, "Online communication error",
                          "Api_ProtocolErr" },
            MessageCase {
                "api value 0", { 0, userFacingApiErrorCategory() }, "Online communication error", "Unknown (API) 0" },
            MessageCase {
                "api value 7", { 7, userFacingApiErrorCategory() }, "Online communication error", "Unknown (API) 7" }),
        test::NameFromWhat());

    // Pairs a status with the single user-facing error it must turn into.
    struct ApiErrorCase
    {
        int status;
        UserFacingApiError expected;
    };

    // GoogleTest finds this function by argument-dependent lookup and uses it to show the
    // parameter in its output, where it would otherwise print the raw bytes of the struct.
    void PrintTo (const ApiErrorCase& c, std::ostream* out)
    {
        *out << "status " << c.status;
    }

    class ApiErrorOfStatus : public ::testing::TestWithParam<ApiErrorCase>
    {
    };

    TEST_P (ApiErrorOfStatus, MapsTheStatusToTheUserFacingValue)
    {
        // Compares the result with the enumerator, so it is the choice of error that is checked
        // here; the wording is covered by the table above.
        EXPECT_EQ (makeApiError (GetParam().status), GetParam().expected);
    }

    // Statuses with a meaning of their own come first: 9999 and 408 count as network errors, 401
    // and 403 as authentication errors, 400 and 405 as protocol errors. The rest become a server
    // error, including 404, a successful 200 and 0, so callers get a server error even for a
    // status that is no failure. The status also serves as the test's name, and GoogleTest
    // requires unique names, so a status can be listed once.
    INSTANTIATE_TEST_SUITE_P (NetworkErrors, ApiErrorOfStatus,
                              ::testing::Values (ApiErrorCase { 9999, UserFacingApiError::Api_NetworkErr },
                                                 ApiErrorCase { 408, UserFacingApiError::Api_NetworkErr },
                                                 ApiErrorCase { 401, UserFacingApiError::Api_AuthErr },
                                                 ApiErrorCase { 403, UserFacingApiError::Api_AuthErr },
                                                 ApiErrorCase { 400, UserFacingApiError::Api_ProtocolErr },
                                                 ApiErrorCase { 405, UserFacingApiError::Api_ProtocolErr },
                                                 ApiErrorCase { 404, UserFacingApiError::Api_ServerErr },
                                                 ApiErrorCase { 500, UserFacingApiError::Api_ServerErr },
                                                 ApiErrorCase { 503, UserFacingApiError::Api_ServerErr },
                                                 ApiErrorCase { 200, UserFacingApiError::Api_ServerErr },
                                                 ApiErrorCase { 0, UserFacingApiError::Api_ServerErr }),
                              [] (const auto& info) { return std::to_string (info.param.status); });

    // A std::error_code is equal to another when both the number and the category object match, so
    // 1 as a cancellation differs from 1 as a curl code, and 404 as a status differs from 404 as a
    // curl code.
    TEST (NetworkErrors, CodesAreEqualOnlyWithEqualValueAndCategory)
    {
        EXPECT_EQ (makeCancelledError(), makeCancelledError());
        EXPECT_EQ (makeCancelledError(), std::error_code (1, httpCancellationCategory()));
        EXPECT_NE (makeCancelledError(), std::error_code (1, networkErrorCategory()));
        EXPECT_NE (std::error_code (404, httpStatusCodeCategory()), std::error_code (404, networkErrorCategory()));
        EXPECT_NE (std::error_code (UserFacingApiError::Api_ServerErr), std::error_code (1, networkErrorCategory()));
        // No category maps its values onto the generic ones.
        EXPECT_NE (std::error_code (1, networkErrorCategory()), std::errc::operation_not_permitted);
        // Comparing with std::errc asks the categories whether the code is equivalent to a generic
        // condition, which is more than a comparison of numbers; a category that overrode this
        // mapping could make the two equal.
        EXPECT_NE (std::error_code (UserFacingApiError::Api_ServerErr), std::errc::operation_not_permitted);
    }
} // namespace
} // namespace tolvin
