/*
 * Classifies juce::var values as numbers and converts them, and plain doubles and texts, to
 * integers or message text. Doubles are range-checked while still doubles and cast only
 * afterwards, because C++ leaves the cast of an unrepresentable double to an integer undefined.
 * toInt picks a conversion by the type the var holds and leaves the types it does not handle to
 * juce::var itself. No function keeps state.
 */
#include "gui/var_numbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvin
{
namespace
{
    // 2^63 as a double: the first magnitude a 64-bit integer cannot hold.
    constexpr double int64Bound = 9223372036854775808.0;
} // namespace

bool isNumber (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

bool isNonFiniteNumber (const juce::var& value) noexcept
{
    return value.isDouble() && ! std::isfinite (static_cast<double> (value));
}

bool isFiniteNumber (const juce::var& value) noexcept
{
    return isNumber (value) && ! isNonFiniteNumber (value);
}

std::optional<juce::int64> truncateToInt64 (const juce::var& value) noexcept
{
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);

    if (! value.isDouble())
        return std::nullopt;

    const auto number = std::trunc (static_cast<double> (value));
    // Negated so that NaN, which fails both comparisons, is rejected too. The upper bound is
    // strict: -2^63 is an int64, 2^63 is not.
    if (! (number >= -int64Bound && number < int64Bound))
        return std::nullopt;

    return static_cast<juce::int64> (number);
}

bool fitsInFloat (double value) noexcept
{
    return std::isfinite (value) && std::abs (value) <= std::numeric_limits<float>::max();
}

int truncateToInt (double value) noexcept
{
    // std::clamp would pass NaN through to the cast.
    if (std::isnan (value))
        return 0;

    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
    // Both int limits are exact as doubles, so the cast stays in range: -2.7 gives -2, 3e9 and
    // infinity give 2147483647.
    return static_cast<int> (std::clamp (std::trunc (value), lowest, highest));
}

int limitToInt (juce::int64 value) noexcept
{
    return static_cast<int> (
        std::clamp<juce::int64> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

juce::int64 readLeadingInteger (juce::StringRef text) noexcept
{
    auto p = text.text.findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // Accumulated as a negative number, whose range includes the lowest int64.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 result = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = static_cast<juce::int64> (c - '0');
        // Tests before multiplying, so nothing overflows. With -922337203685477580 so far, digit 8
        // gives exactly the lowest int64, while digit 9 limits to it. Once there, further digits
        // change nothing.
        result = result < (lowest + digit) / 10 ? lowest : result * 10 - digit;
    }

    if (negative)
        return result;

    // The lowest int64 has no positive counterpart, so negating it would overflow.
    return result == lowest ? std::numeric_limits<juce::int64>::max() : -result;
}

int toInt (const juce::var& value) noexcept
{
    if (value.isInt64())
        return limitToInt (static_cast<juce::int64> (value));

    if (value.isDouble())
        return truncateToInt (static_cast<double> (value));

    if (value.isString())
        return limitToInt (readLeadingInteger (value.toString()));

    return static_cast<int> (value);
}

juce::String numberText (double value)
{
    if (std::isnan (value))
        return "nan";

    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    return fmt::format ("{}", value);
}

juce::String numberText (const juce::var& value)
{
    // A double would lose digits above 2^53: 9007199254740993 would read 9007199254740992.
    if (value.isInt() || value.isInt64())
        return juce::String (static_cast<juce::int64> (value));

    return numberText (static_cast<double> (value));
}
} // namespace tolvin
