/*
 * Checks which texts are refused as parameter names and which as parameter ids. Both checks return
 * an empty optional for an accepted text and the reason otherwise, so one table of cases can run
 * either of them through a function pointer.
 */
#include "engine/host_parameter_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace tolvin;

using Check = std::optional<juce::String> (*) (const juce::String&);

struct NameCase
{
    Check check;
    const char* text;
    const char* reason; ///< null when the text is accepted
};

class ReservedHostParameterNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (ReservedHostParameterNames, RefuseOnlyEmptyAndReservedTextsExactly)
{
    const auto& c = GetParam();
    // A null reason becomes an empty optional, so a single comparison covers both acceptance and
    // the exact wording of a refusal.
    const auto expected = c.reason != nullptr ? std::optional<juce::String> (c.reason) : std::nullopt;
    EXPECT_EQ (c.check (c.text), expected) << c.text;
}

// Each check knows only its own reserved texts: "byps" is refused as an id but accepted as a name,
// and "Bypass" the other way round. Matching is exact, so another case, a leading space or a
// doubled dash is accepted.
INSTANTIATE_TEST_SUITE_P (
    NamesAndIds, ReservedHostParameterNames,
    ::testing::Values (NameCase { checkParameterName, "", "empty" },
                       NameCase { checkParameterName, "-", "'-' is a reserved parameter name." },
                       NameCase { checkParameterName, "Bypass", "'Bypass' is a reserved parameter name." },
                       NameCase { checkParameterName, "bypass", nullptr },
                       NameCase { checkParameterName, "--", nullptr },
                       NameCase { checkParameterName, " Bypass", nullptr },
                       NameCase { checkParameterName, "byps", nullptr }, NameCase { checkParameterId, "", "empty" },
                       NameCase { checkParameterId, "byps", "'byps' is a reserved parameter id." },
                       NameCase { checkParameterId, "BYPS", nullptr }, NameCase { checkParameterId, "Bypass", nullptr },
                       NameCase { checkParameterId, "-", nullptr }));
} // namespace
