#pragma once

// The oracle of the Lua value conversion fuzzer: what a round trip through Lua
// must give, exact comparisons of vars and of Lua values, and which Lua values
// must come back from Lua -> var -> Lua unchanged.
#include "foundation/array_map.h"
#include "scripting/lua_value_conversion.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tolvin::fuzz
{
/** What var -> Lua -> var gives, or nothing when the Lua form is nil (void,
    undefined, objects other than tables, a table nested maxLuaTableDepth deep).
    Ints become int64. A table keeps the entries whose Lua form is not nil, the
    elements up to the last such one (the others void); it is void itself when that
    element lies more than maxLuaSequenceHoles past its number of entries. */
inline std::optional<juce::var> throughLua (const juce::var& value, int depth)
{
    if (value.isBool() || value.isDouble() || value.isString())
        return value;
    if (value.isInt() || value.isInt64())
        return juce::var (static_cast<juce::int64> (value));
    const auto* map = var::ArrayMap::fromVar (value);
    if (map == nullptr || depth >= maxLuaTableDepth)
        return std::nullopt;

    var::ArrayMap result;
    result.array.ensureStorageAllocated (map->array.size());
    lua_Integer entries = 0;
    int length = 0;
    for (const auto& element : map->array)
    {
        const auto converted = throughLua (element, depth + 1);
        result.array.add (converted.value_or (juce::var()));
        if (converted.has_value())
        {
            ++entries;
            length = result.array.size();
        }
    }
    result.array.resize (length);
    for (const auto& entry : map->named)
        if (auto converted = throughLua (entry.value, depth + 1))
        {
            result.named.set (entry.name, std::move (*converted));
            ++entries;
        }
    if (length > entries + maxLuaSequenceHoles)
        return juce::var();
    return var::ArrayMap::clone (result);
}

/** The var that var -> Lua -> var gives. */
inline juce::var expectedThroughLua (const juce::var& value)
{
    return throughLua (value, 0).value_or (juce::var());
}

inline bool sameDouble (double a, double b)
{
    return std::isnan (a) ? std::isnan (b) : std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}

/** Exact equality: the same kinds (int64 is not double), NaN equals NaN, strings
    by their bytes (as far as Lua takes them: up to a NUL), named entries in any order. */
inline bool same (const juce::var& a, const juce::var& b)
{
    if (a.isVoid() || a.isBool() || a.isInt64() || a.isDouble() || a.isString())
    {
        if (a.isVoid() || b.isVoid())
            return a.isVoid() && b.isVoid();
        if (a.isBool())
            return b.isBool() && static_cast<bool> (a) == static_cast<bool> (b);
        if (a.isInt64())
            return b.isInt64() && static_cast<juce::int64> (a) == static_cast<juce::int64> (b);
        if (a.isDouble())
            return b.isDouble() && sameDouble (a, b);
        return b.isString() && std::strcmp (a.toString().toRawUTF8(), b.toString().toRawUTF8()) == 0;
    }
    const auto* x = var::ArrayMap::fromVar (a);
    const auto* y = var::ArrayMap::fromVar (b);
    if (x == nullptr || y == nullptr || x->array.size() != y->array.size() || x->named.size() != y->named.size())
        return false;
    for (int i = 0; i < x->array.size(); ++i)
        if (! same (x->array.getReference (i), y->array.getReference (i)))
            return false;
    for (const auto& entry : x->named)
    {
        const auto* other = y->named.getVarPointer (entry.name);
        if (other == nullptr || ! same (entry.value, *other))
            return false;
    }
    return true;
}

inline std::string describe (const juce::var& value)
{
    if (const auto* map = var::ArrayMap::fromVar (value))
        return map->toString().toStdString();
    return value.isVoid() ? "void" : value.toString().toStdString();
}

inline std::string_view stringAt (lua_State* L, int index)
{
    std::size_t length = 0;
    const char* text = lua_tolstring (L, index, &length);
    return { text, length };
}

/** Shortest-form UTF-8 up to U+10FFFF without surrogates: the names that juce::Identifier
    keeps apart (its pool compares decoded characters). */
inline bool isStrictUtf8 (std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i++]);
        if (lead < 0x80)
            continue;
        const std::size_t extra = lead >= 0xC2 && lead < 0xE0   ? 1
                                  : lead >= 0xE0 && lead < 0xF0 ? 2
                                  : lead >= 0xF0 && lead < 0xF5 ? 3
                                                                : 0;
        if (extra == 0 || text.size() - i < extra)
            return false;
        std::uint32_t code = lead & (0x3Fu >> extra);
        for (const auto end = i + extra; i < end; ++i)
        {
            if ((static_cast<unsigned char> (text[i]) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (static_cast<unsigned char> (text[i]) & 0x3F);
        }
        const std::uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

inline bool hasNul (std::string_view text)
{
    return text.find ('\0') != std::string_view::npos;
}

inline lua_Integer countEntries (lua_State* L, int index)
{
    lua_Integer count = 0;
    lua_pushnil (L);
    while (lua_next (L, index) != 0)
    {
        ++count;
        lua_pop (L, 1);
    }
    return count;
}

/** Whether Lua -> var -> Lua must give the value back raw-equal: a tree (no table
    twice), less than maxLuaTableDepth deep, of booleans, numbers, strings without
    NUL and tables that are not weak and whose keys are integers from 1 to their
    entry count plus maxLuaSequenceHoles, or strict UTF-8 strings without NUL. */
inline bool isPlainTree (lua_State* L, int index, int depth, std::unordered_set<const void*>& seen)
{
    switch (lua_type (L, index))
    {
        case LUA_TNIL:
        case LUA_TBOOLEAN:
        case LUA_TNUMBER: return true;
        case LUA_TSTRING: return ! hasNul (stringAt (L, index));
        case LUA_TTABLE: break;
        default: return false;
    }
    if (depth >= maxLuaTableDepth || ! seen.insert (lua_topointer (L, index)).second)
        return false;
    // A weak table may lose entries to any collection while the round trip runs.
    if (luaL_getmetafield (L, index, "__mode") != LUA_TNIL)
    {
        lua_pop (L, 1);
        return false;
    }
    luaL_checkstack (L, 3, "plain tree check");
    const auto entries = countEntries (L, index);
    lua_pushnil (L);
    while (lua_next (L, index) != 0)
    {
        const int key = lua_gettop (L) - 1;
        const bool plainKey =
            lua_isinteger (L, key)
                ? lua_tointeger (L, key) >= 1 && lua_tointeger (L, key) <= entries + maxLuaSequenceHoles
                : lua_type (L, key) == LUA_TSTRING && ! hasNul (stringAt (L, key)) && isStrictUtf8 (stringAt (L, key));
        if (! plainKey || ! isPlainTree (L, key + 1, depth + 1, seen))
        {
            lua_pop (L, 2);
            return false;
        }
        lua_pop (L, 1);
    }
    return true;
}

/** Raw equality of two values: integers and floats apart, NaN equal to NaN, tables
    by their raw contents (metatables aside); other types only when they are the same value. */
inline bool rawSame (lua_State* L, int a, int b)
{
    if (lua_type (L, a) != lua_type (L, b))
        return false;
    switch (lua_type (L, a))
    {
        case LUA_TNUMBER:
            if (lua_isinteger (L, a) || lua_isinteger (L, b))
                return lua_isinteger (L, a) && lua_isinteger (L, b) && lua_tointeger (L, a) == lua_tointeger (L, b);
            return sameDouble (lua_tonumber (L, a), lua_tonumber (L, b));
        case LUA_TSTRING: return stringAt (L, a) == stringAt (L, b);
        case LUA_TTABLE: break;
        default: return lua_rawequal (L, a, b) != 0;
    }
    if (countEntries (L, a) != countEntries (L, b))
        return false;
    luaL_checkstack (L, 4, "raw comparison");
    lua_pushnil (L);
    while (lua_next (L, a) != 0)
    {
        const int value = lua_gettop (L);
        lua_pushvalue (L, value - 1);
        lua_rawget (L, b);
        if (! rawSame (L, value, value + 1))
        {
            lua_pop (L, 3);
            return false;
        }
        lua_pop (L, 2);
    }
    return true;
}
} // namespace tolvin::fuzz
