#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** Whether the value is a number: an int, an int64 or a double (a bool is not). */
bool isNumber (const juce::var& value) noexcept;

/** Whether the value is a double holding NaN or an infinity. */
bool isNonFiniteNumber (const juce::var& value) noexcept;

/** Whether the value is a number other than NaN and the infinities. */
bool isFiniteNumber (const juce::var& value) noexcept;

/** The number truncated toward zero to a 64-bit integer; nothing for a value
    that is not a number, for NaN and infinities, and for a double outside the
    64-bit range. */
std::optional<juce::int64> truncateToInt64 (const juce::var& value) noexcept;

/** Whether the double is finite and within the range of a float. */
bool fitsInFloat (double value) noexcept;

/** The double truncated toward zero and limited to the 32-bit range; NaN gives 0. */
int truncateToInt (double value) noexcept;

/** The int64 limited to the 32-bit range. */
int limitToInt (juce::int64 value) noexcept;

/** The leading decimal integer of a text (leading white space skipped, an
    optional minus sign), limited to the 64-bit range; 0 when there is none. */
juce::int64 readLeadingInteger (juce::StringRef text) noexcept;

/** The value as a 32-bit integer the way juce::var converts it (a text gives
    its leading number, true 1, a table 0), except that nothing overflows:
    numbers outside the range give its nearest end and NaN gives 0. */
int toInt (const juce::var& value) noexcept;

/** A number as message text: its shortest exact form, or "nan", "inf", "-inf". */
juce::String numberText (double value);

/** A number value as message text: integers exactly, doubles as numberText. */
juce::String numberText (const juce::var& value);
} // namespace tolvin
