#pragma once

#include "scripting/lua_reference.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** Whether a Lua value is a string or a number, the values that have a text. */
bool hasLuaText (const lua::Object& value);

/** A text argument: a string, or a number as Lua writes it ("3", "0.5"); any
    other value is empty. The value itself stays as it is. */
juce::String luaTextOf (const lua::Object& value);

/** luaTextOf for a value that has a text; nothing for any other value. */
std::optional<juce::String> luaTextIfAny (const lua::Object& value);
} // namespace tolvin
