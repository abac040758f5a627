/*
 * Checks that a caller ID made from a user name has the expected start, ends in random digits and
 * passes the helper protocol's own validity test.
 */
#include "app/helper_caller_id.h"

#include "foundation/helper_rpc_protocol.h"

#include <gtest/gtest.h>

#include <regex>

namespace tolvin
{
namespace
{
    TEST (HelperCallerId, IsTheUserNameMadeSafeFollowedBySixteenRandomHexDigits)
    {
        struct Case
        {
            std::string userName;
            std::string expectedStart;
        };
        // Bytes other than letters, digits, dash and underscore become underscores one by one, so
        // the two-byte letter in the third name gives two. The name part is cut at 48 characters,
        // and an empty name leaves only the digits.
        for (const auto& c :
             { Case { "alice", "alice" }, Case { "John Smith", "John_Smith" }, Case { "j\xc3\xbcrgen", "j__rgen" },
               Case { "a/b.c:d", "a_b_c_d" }, Case { "dash-and_under", "dash-and_under" }, Case { "", "" },
               Case { std::string (100, 'x'), std::string (48, 'x') } })
        {
            const auto id = makeHelperCallerId (c.userName);
            EXPECT_TRUE (std::regex_match (id, std::regex (c.expectedStart + "[0-9a-f]{16}"))) << id;
            EXPECT_TRUE (isValidHelperCallerId (id)) << id;
        }
    }

    TEST (HelperCallerId, DiffersFromRunToRun)
    {
        // Sixteen hex digits are 64 random bits, so two equal IDs are practically impossible.
        EXPECT_NE (makeHelperCallerId ("alice"), makeHelperCallerId ("alice"));
    }

    TEST (HelperCallerId, TheCurrentUserHasAName)
    {
        EXPECT_FALSE (currentUserName().empty());
    }
} // namespace
} // namespace tolvin
