#pragma once

#include "scripting/lua_reference.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace tolvin
{
/** Whether a name holds a NUL byte. juce::String and juce::Identifier end at the
    first NUL, so a name from Lua that holds one would silently become a shorter
    name ("a\0b" and "a\0c" both "a"): such names are refused instead. */
bool holdsEmbeddedNul (std::string_view name) noexcept;

/** Logs on "lua" that a name of this kind ("Property", "Child object" …) holds a
    NUL: "<kind> can't have a name with a NUL character: '<name>'.", each NUL
    written as \0. */
void logNameWithNul (const char* kind, std::string_view name);

/** Whether value is a Lua string that holds a NUL; such a name is logged as
    logNameWithNul does. */
bool isLuaNameWithNul (const lua::Object& value, const char* kind);
} // namespace tolvin
