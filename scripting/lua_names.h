#pragma once

#include "scripting/lua_reference.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace tolvin
{
/** Whether a name from Lua can become a tree name unchanged. juce::String and
    juce::Identifier end at the first NUL, so "a\0b" and "a\0c" would both
    become "a"; and JUCE decodes overlong UTF-8 forms ("\xC1\x9A" for "Z"), so
    the string pool would hand back an earlier name spelt with other bytes.
    Names holding a NUL or anything but well-formed UTF-8 are refused instead. */
bool isUsableName (std::string_view name) noexcept;

/** Logs on "lua" why a name of this kind ("Property", "Child object" …) is
    refused: "<kind> can't have a name with a NUL character: '<name>'." or
    "<kind> can't have a name that is not valid UTF-8: '<name>'.", each NUL
    written as \0 and each byte outside printable ASCII as \xHH. */
void logUnusableName (const char* kind, std::string_view name);

/** Whether value is a Lua string that isUsableName refuses; such a name is
    logged as logUnusableName does. */
bool isUnusableLuaName (const lua::Object& value, const char* kind);
} // namespace tolvin
