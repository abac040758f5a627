/*
 * Checks that four version numbers are found in a text and that two version texts are compared
 * number by number. Both tests are parameterised, so each case in the lists runs as a test of its
 * own, and a failing one shows its texts.
 */
#include "foundation/version.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tolvin
{
// Stands in the namespace of Version because googletest finds it by argument-dependent lookup;
// failures then show the numbers.
void PrintTo (const Version& version, std::ostream* out)
{
    *out << version.major << '.' << version.minor << '.' << version.patch << '.' << version.build;
}
} // namespace tolvin

namespace
{
using tolvin::Version;

struct ParseCase
{
    const char* text;
    std::optional<Version> expected;
};

class VersionFromString : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P (VersionFromString, FindsFourNumbersAnywhereInTheText)
{
    EXPECT_EQ (Version::fromString (GetParam().text), GetParam().expected) << GetParam().text;
}

// Numbers are read as decimal despite leading zeros, and one above 2147483647 becomes 2147483647.
// A fifth number is ignored, while fewer than four give no version.
INSTANTIATE_TEST_SUITE_P (
    Texts, VersionFromString,
    ::testing::Values (
        ParseCase { "1.4.0.12", Version (1, 4, 0, 12) }, ParseCase { "v1.4.0.12-beta", Version (1, 4, 0, 12) },
        ParseCase { "1.4.0-7", Version (1, 4, 0, 7) }, ParseCase { "1.10.0.0", Version (1, 10, 0, 0) },
        ParseCase { "1.2.3.4.5", Version (1, 2, 3, 4) }, ParseCase { "007.08.09.010", Version (7, 8, 9, 10) },
        ParseCase { "99999999999.2147483647.2147483648.1", Version (2147483647, 2147483647, 2147483647, 1) },
        ParseCase { "1.4.0", std::nullopt }, ParseCase { "1.4.x.0", std::nullopt }, ParseCase { "", std::nullopt }));

struct NewerCase
{
    const char* newVersion;
    const char* oldVersion;
    tolvin::NewerOrError expected;
};

class IsNewerVersion : public ::testing::TestWithParam<NewerCase>
{
};

TEST_P (IsNewerVersion, ComparesPartsAsNumbers)
{
    const auto& [newVersion, oldVersion, expected] = GetParam();
    EXPECT_EQ (tolvin::isNewerVersion (newVersion, oldVersion), expected) << newVersion << " over " << oldVersion;
}

INSTANTIATE_TEST_SUITE_P (
    Pairs, IsNewerVersion,
    ::testing::Values (
        NewerCase { "1.4.0.1", "1.4.0.1", false }, NewerCase { "1.10.0.0", "1.9.0.0", true },
        NewerCase { "1.9.0.0", "1.10.0.0", false }, NewerCase { "2.0.0.0", "1.99.99.99", true },
        NewerCase { "1.4.1.0", "1.4.0.99", true }, NewerCase { "1.4.0.2", "1.4.0.1", true },
        NewerCase { "1.4.0.0", "1.4.0.1", false }, NewerCase { "1.4.0.0", "not a version", true },
        NewerCase {
            "1.4", "1.4.0.0",
            juce::String ("The new version string doesn't conform to the expected format.New: 1.4 old: 1.4.0.0") },
        NewerCase { "x", "y", juce::String ("Neither version string conforms. New: x old: y") }));
} // namespace
