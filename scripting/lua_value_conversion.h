#pragma once

#include "scripting/lua_reference.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The deepest nesting of tables that the conversions follow; a deeper table is
    logged and left out (void, or nil in Lua). */
inline constexpr int maxLuaTableDepth = 100;

/** The most missing elements a Lua table may leave in its sequence: an integer key
    beyond the table's entry count plus this many refuses the table (logged, void),
    so a key like 2^40 never makes a huge array. */
inline constexpr lua_Integer maxLuaSequenceHoles = 1024;

/** Pushes the Lua form of a value: nil for null, a boolean, an integer for int and
    int64, a float for double, a string, a table for a tolvin::var::ArrayMap (array
    part as keys 1..n, then the named entries); nil for anything else. */
void pushVar (lua_State* L, const juce::var* value);

/** The Lua form of a value (see pushVar) as a reference in L's state. */
lua::Object varToLua (lua_State* L, const juce::var* value);

/** The juce::var form of the value at index: void for nil, functions, userdata and
    threads; bool; int64 for a Lua integer, double for a float; string; an ArrayMap
    for a table. A table met a second time in one conversion is logged and void; an
    entry whose string key holds a NUL character is logged and left out. Metatables
    are not consulted. */
juce::var luaToVar (lua_State* L, int index);

/** The juce::var form of a referenced value (see the index form). */
juce::var luaToVar (const lua::Object& value);

/** The text of a table key for child and property names: a string's text, an
    integer-valued number's decimal text; anything else is logged and gives "". */
juce::String luaKeyToString (lua_State* L, int index);
juce::String luaKeyToString (const lua::Object& key);

/** A string value as an identifier; the empty identifier for an empty string or any other value. */
juce::Identifier luaStringToIdentifier (lua_State* L, int index);
juce::Identifier luaStringToIdentifier (const lua::Object& value);
} // namespace tolvin

/** A juce::var argument or result converts as pushVar and luaToVar do. */
template <>
struct tolvin::lua::Stack<juce::var>
{
    static constexpr const char* expected = "value";
    static void push (lua_State* L, const juce::var& value) { pushVar (L, &value); }
    static bool check (lua_State*, int) { return true; }
    static juce::var get (lua_State* L, int index) { return luaToVar (L, index); }
};
