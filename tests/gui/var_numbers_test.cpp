/*
 * Pins down how numbers held in a juce::var, and numbers at the start of a text, turn into int64,
 * int and text. The conversions differ in what they do out of range: readLeadingInteger and toInt
 * clamp to the nearest limit, while truncateToInt64 gives no value at all. The tables hold one
 * input and its expected result per row, and a failing row prints its input.
 */
#include "gui/var_numbers.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace tolvin;
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
constexpr auto intMax = std::numeric_limits<int>::max();
constexpr auto intMin = std::numeric_limits<int>::min();
const auto nan = std::numeric_limits<double>::quiet_NaN();
const auto inf = std::numeric_limits<double>::infinity();

TEST (VarNumbers, LeadingIntegersSaturateInsteadOfOverflowing)
{
    // Leading blanks and a sign are accepted and reading stops at the first character that is no
    // digit, so "  -7px" gives -7 and "12.9" gives 12. Text without leading digits gives 0.
    const struct
    {
        const char* text;
        juce::int64 expected;
    } cases[] = {
        { "", 0 },
        { "abc", 0 },
        { "12", 12 },
        { "  -7px", -7 },
        { "12.9", 12 },
        { "9223372036854775807", int64Max },
        { "9223372036854775808", int64Max },
        { "99999999999999999999999999", int64Max },
        { "-9223372036854775808", int64Min },
        { "-99999999999999999999999999", int64Min },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readLeadingInteger (c.text), c.expected) << c.text;
}

TEST (VarNumbers, TruncationToInt64RejectsWhatItCannotHold)
{
    // Truncation goes towards zero: -0.9 gives a present 0, which is different from having no
    // value.
    EXPECT_EQ (truncateToInt64 (-0.9), 0);
    EXPECT_EQ (truncateToInt64 (255.99), 255);
    EXPECT_EQ (truncateToInt64 (test::int64Var (int64Min)), int64Min);
    // The accepted doubles run from -2^63 inclusive to 2^63 exclusive. -2^63 is exactly int64Min,
    // but 2^63 is one more than int64Max.
    EXPECT_EQ (truncateToInt64 (-9223372036854775808.0), int64Min);
    EXPECT_FALSE (truncateToInt64 (9223372036854775808.0));
    EXPECT_FALSE (truncateToInt64 (1e300));
    EXPECT_FALSE (truncateToInt64 (nan));
    EXPECT_FALSE (truncateToInt64 (-inf));
    // Only numeric vars are taken here; toInt below also reads text and booleans.
    EXPECT_FALSE (truncateToInt64 ("12"));
    EXPECT_FALSE (truncateToInt64 (true));
}

TEST (VarNumbers, IntegerConversionNeverOverflows)
{
    // Clamping shows best at 1 << 40: its low 32 bits are all zero, so a plain cast would give 0
    // instead of intMax. NaN, tables and a void var have no nearest limit and give 0.
    const struct
    {
        juce::var value;
        int expected;
    } cases[] = {
        { 5.7, 5 },
        { -5.7, -5 },
        { 1e20, intMax },
        { -1e20, intMin },
        { nan, 0 },
        { inf, intMax },
        { test::int64Var (juce::int64 (1) << 40), intMax },
        { test::int64Var (-(juce::int64 (1) << 40)), intMin },
        { "12.5", 12 },
        { "99999999999999999999", intMax },
        { true, 1 },
        { test::luaTable ({ 1, 2 }), 0 },
        { {}, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toInt (c.value), c.expected) << c.value.toString();
}

TEST (VarNumbers, NumbersAreWrittenInTheirShortestExactForm)
{
    EXPECT_EQ (numberText (1.0), "1");
    EXPECT_EQ (numberText (0.1), "0.1");
    EXPECT_EQ (numberText (1e300), "1e+300");
    EXPECT_EQ (numberText (nan), "nan");
    EXPECT_EQ (numberText (-inf), "-inf");
    // A double cannot hold int64Max and would round it to 9223372036854775808, so this text
    // requires the integer to be written without passing through one.
    EXPECT_EQ (numberText (juce::var (test::int64Var (int64Max))), "9223372036854775807");
    EXPECT_FALSE (isNumber (true));
    EXPECT_TRUE (isNonFiniteNumber (nan));
    EXPECT_FALSE (isFiniteNumber (inf));
    EXPECT_TRUE (isFiniteNumber (test::int64Var (3)));
}
} // namespace
