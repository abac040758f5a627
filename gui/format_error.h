#pragma once

#include "foundation/array_map.h"
#include "foundation/logging.h"
#include "gui/path_provider.h"

#include <initializer_list>

namespace tolvin
{
/** What the format error of a NaN or infinite number given to a numeric property says was expected. */
inline constexpr auto expectedFiniteNumber = "a finite number";

/** The kind name messages give a value: "Number" (int, int64 or double),
    "Array", "String", "Bool", "Void", "Undefined", "Object" (Lua tables
    included), "BinaryData", "Function", else "Unknown type". */
juce::String getVarTypeName (const juce::var& value);

/** Logs the format error of a property value as a warning on "lua": the
    property path, what was got and what was expected. */
void reportFormatError (const juce::String& expected, const juce::String& got, const juce::String& path);

/** The same, with got the value's kind name, or for NaN and infinities the
    number itself (a kind name would not say what is wrong). */
void reportFormatError (const juce::String& expected, const juce::var& value, const juce::String& path);

/** Warns that a table field is ignored, unless key is among the known ones.
    prefix names the table inside the value, such as "[1]"; empty when none. */
void warnUnexpectedKey (const juce::Identifier& key, std::initializer_list<juce::Identifier> knownKeys,
                        const PathProvider& path, const juce::String& prefix = {});

/** Runs warnUnexpectedKey for every named field of the table, in order. */
void warnUnexpectedKeys (const var::ArrayMap& table, std::initializer_list<juce::Identifier> knownKeys,
                         const PathProvider& path, const juce::String& prefix = {});

/** Warns on "lua" that a value was limited to [minimum, maximum]; the numbers
    are written in their shortest exact form. */
template <typename Limit, typename Value>
void warnValueClamped (const juce::String& path, Limit minimum, Limit maximum, const Value& value, Limit clamped)
{
    luaWarning ("'{}': Value must be between {} and {}, but is {}; clamping to {}.", path, minimum, maximum, value,
                clamped);
}
} // namespace tolvin
