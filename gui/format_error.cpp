/*
 * Builds the Lua warnings about property values and table keys that do not fit: the var overload
 * of reportFormatError words the value through getVarTypeName and hands over to the string
 * overload, while warnUnexpectedKeys passes field after field to warnUnexpectedKey.
 */
#include "gui/format_error.h"

#include "gui/var_numbers.h"

#include <algorithm>

namespace tolvin
{
juce::String getVarTypeName (const juce::var& value)
{
    if (isNumber (value))
        return "Number";
    if (value.isArray())
        return "Array";
    if (value.isString())
        return "String";
    if (value.isBool())
        return "Bool";
    if (value.isVoid())
        return "Void";
    if (value.isUndefined())
        return "Undefined";
    if (value.isObject())
        return "Object";
    if (value.isBinaryData())
        return "BinaryData";
    if (value.isMethod())
        return "Function";
    return "Unknown type";
}

void reportFormatError (const juce::String& expected, const juce::String& got, const juce::String& path)
{
    luaWarning ("Format error in property assignment:\n{}\nGot: '{}'. Expected: {}", path, got, expected);
}

void reportFormatError (const juce::String& expected, const juce::var& value, const juce::String& path)
{
    // An infinity is reported as its number text, the string "abc" as "String".
    const auto got = isNonFiniteNumber (value) ? numberText (value) : getVarTypeName (value);
    reportFormatError (expected, got, path);
}

void warnUnexpectedKey (const juce::Identifier& key, std::initializer_list<juce::Identifier> knownKeys,
                        const PathProvider& path, const juce::String& prefix)
{
    // path() is called only for an unknown key, so a known one costs no path text. Path "a.b",
    // prefix "[1]" and key "c" give "a.b[1].c".
    if (std::find (knownKeys.begin(), knownKeys.end(), key) == knownKeys.end())
        luaWarning ("Unexpected property ignored:\n{}{}.{}\n", path(), prefix, key.toString());
}

void warnUnexpectedKeys (const var::ArrayMap& table, std::initializer_list<juce::Identifier> knownKeys,
                         const PathProvider& path, const juce::String& prefix)
{
    for (const auto& field : table.named)
        warnUnexpectedKey (field.name, knownKeys, path, prefix);
}
} // namespace tolvin
