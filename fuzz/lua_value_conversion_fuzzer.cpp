// Converts generated values both ways between Lua and juce::var: Lua tables with
// metatables (__index, __newindex, __pairs, __len, __gc and more, all raising but
// __gc), cycles and shared tables, deep nesting, sparse and huge integer keys,
// NaN, strings with NUL bytes, other Lua types; var trees of every kind. Nothing
// may crash or raise, the stack is left as it was, and:
//  - var -> Lua -> var gives the var as its Lua form can hold it (throughLua);
//  - Lua -> var -> Lua -> var gives the first var as throughLua has it;
//  - a plain Lua tree (isPlainTree) comes back raw-equal from Lua -> var -> Lua.
#include "fuzz/lua_value_makers.h"
#include "fuzz/lua_value_model.h"
#include "scripting/lua_error.h"
#include "scripting/lua_state.h"
#include "scripting/lua_value_conversion.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

namespace
{
using namespace tolvin;
using namespace tolvin::fuzz;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "lua_value_conversion_fuzzer: %s\n", what.c_str());
    std::abort();
}

void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

void requireSame (const juce::var& result, const juce::var& expected, const std::string& conversion)
{
    if (! same (result, expected))
        fail (conversion + " gave\n" + describe (result) + "\nin place of\n" + describe (expected));
}

void checkLuaToVar (FuzzedDataProvider& data, lua_State* L)
{
    const lua::StackGuard guard (L);
    lua_createtable (L, 0, 0);
    LuaValueMaker (data, L, lua_gettop (L)).pushValue (0);
    const int value = lua_gettop (L);
    std::unordered_set<const void*> seen;
    const bool plain = isPlainTree (L, value, 0, seen);

    const auto first = luaToVar (L, value);
    require (lua_gettop (L) == value, "luaToVar changed the stack");
    const auto object = varToLua (L, &first);
    require (lua_gettop (L) == value, "varToLua changed the stack");
    requireSame (luaToVar (object), expectedThroughLua (first), "Lua -> var -> Lua -> var");

    object.push (L);
    if (plain && ! rawSame (L, value, value + 1))
        fail ("a plain Lua value came back different from Lua -> var -> Lua:\n" + describe (first));
}

void checkVarToLua (FuzzedDataProvider& data, lua_State* L)
{
    const lua::StackGuard guard (L);
    const auto value = VarMaker (data).make (0);
    pushVar (L, &value);
    require (lua_gettop (L) == guard.base() + 1, "pushVar pushed other than one value");
    requireSame (luaToVar (L, -1), expectedThroughLua (value), "var -> Lua -> var");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data (bytes, size);
    try
    {
        lua::State state;
        checkLuaToVar (data, state);
        checkVarToLua (data, state);
    }
    catch (const lua::Error& error)
    {
        fail ("a Lua error escaped: " + error.message());
    }
    return 0;
}
