#pragma once

// Values for the Lua value conversion fuzzer, made from fuzz data: Lua values on
// a state's stack, and juce::var trees.
#include "fuzz/lua_value_model.h"
#include "scripting/lua_names.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tolvin::fuzz
{
// Generated values stop growing past this many nodes, so an input stays quick.
inline constexpr int nodeBudget = 3000;
// Ordinary tables nest this deep at most, a little past the conversions' limit;
// chains of one-element tables go deeper.
inline constexpr int maxGeneratedDepth = maxLuaTableDepth + 10;
inline constexpr int maxChainLength = 4 * maxLuaTableDepth;

inline int raiseMetamethodError (lua_State* L)
{
    return luaL_error (L, "a metamethod was called");
}

inline int collections = 0;

inline int countCollection (lua_State*)
{
    ++collections;
    return 0;
}

inline constexpr lua_Integer specialIntegers[] = {
    0,
    1,
    -1,
    2,
    std::numeric_limits<lua_Integer>::max(),
    std::numeric_limits<lua_Integer>::min(),
    std::numeric_limits<lua_Integer>::min() + 1,
    (lua_Integer { 1 } << 31) - 1,
    lua_Integer { 1 } << 31,
    lua_Integer { 1 } << 32,
    lua_Integer { 1 } << 40,
    lua_Integer { 1 } << 53,
    (lua_Integer { 1 } << 53) + 1,
};

inline constexpr double specialDoubles[] = {
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    -0.0,
    0.0,
    0.5,
    -1.5,
    3.0,
    0.1,
    1e300,
    std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::max(),
    9007199254740992.0,
    9223372036854775808.0,
    -9223372036854775808.0,
};

inline constexpr const char* nameKeys[] = { "a", "b", "name", "_x", "end", "1", "", "\xC3\xA9t\xC3\xA9", "a b" };

template <typename T, std::size_t N>
T pick (FuzzedDataProvider& data, const T (&choices)[N])
{
    return choices[data.ConsumeIntegralInRange<std::size_t> (0, N - 1)];
}

/** Pushes Lua values made from fuzz data; every table made is kept in the table at
    tablesIndex, from which later values take shared and cyclic references. */
class LuaValueMaker
{
public:
    LuaValueMaker (FuzzedDataProvider& provider, lua_State* state, int tablesIndex)
        : data (provider), L (state), tables (tablesIndex)
    {
    }

    void pushValue (int depth)
    {
        luaL_checkstack (L, 8, "generated value");
        const bool leafOnly = --budget <= 0 || depth >= maxGeneratedDepth;
        switch (data.ConsumeIntegralInRange (0, leafOnly ? 4 : 10))
        {
            case 0: lua_pushboolean (L, data.ConsumeBool() ? 1 : 0); break;
            case 1:
                lua_pushinteger (L, data.ConsumeBool() ? pick (data, specialIntegers)
                                                       : data.ConsumeIntegral<lua_Integer>());
                break;
            case 2:
                lua_pushnumber (L,
                                data.ConsumeBool() ? pick (data, specialDoubles) : data.ConsumeFloatingPoint<double>());
                break;
            case 3: pushString(); break;
            case 4: pushOtherType(); break;
            case 5:
            case 6: pushTable (depth); break;
            case 7: pushEarlierTable(); break;
            case 8: pushChain (depth); break;
            case 9: pushSequence(); break;
            default: lua_pushnil (L); break;
        }
    }

private:
    void pushString()
    {
        const auto text = data.ConsumeRandomLengthString (40);
        lua_pushlstring (L, text.data(), text.size());
    }

    // A function, a coroutine, a light userdata or a full userdata with a metatable.
    void pushOtherType()
    {
        switch (data.ConsumeIntegralInRange (0, 3))
        {
            case 0: lua_pushcfunction (L, raiseMetamethodError); break;
            case 1: lua_newthread (L); break;
            case 2: lua_pushlightuserdata (L, &collections); break;
            default:
                lua_newuserdatauv (L, 16, 1);
                pushMetatable();
                lua_setmetatable (L, -2);
                break;
        }
    }

    // A new table that every metamethod a conversion could reach raises from, but
    // __gc, which counts or raises; __index is sometimes a table, __mode makes it weak.
    void pushMetatable()
    {
        const auto flags = data.ConsumeIntegral<std::uint16_t>();
        lua_createtable (L, 0, 8);
        for (const auto* event : { "__newindex", "__pairs", "__len", "__eq", "__lt", "__le", "__concat", "__call",
                                   "__tostring", "__close", "__unm", "__add" })
        {
            lua_pushcfunction (L, raiseMetamethodError);
            lua_setfield (L, -2, event);
        }
        if ((flags & 1) != 0)
            lua_createtable (L, 0, 1);
        else
            lua_pushcfunction (L, raiseMetamethodError);
        lua_setfield (L, -2, "__index");
        lua_pushcfunction (L, (flags & 2) != 0 ? countCollection : raiseMetamethodError);
        lua_setfield (L, -2, "__gc");
        if ((flags & 4) != 0)
        {
            lua_pushliteral (L, "locked");
            lua_setfield (L, -2, "__metatable");
        }
        if ((flags & 24) != 0)
        {
            const char* const modes[] = { "", "k", "v", "kv" };
            lua_pushstring (L, modes[(flags >> 3) & 3]);
            lua_setfield (L, -2, "__mode");
        }
    }

    void remember (int index)
    {
        lua_pushvalue (L, index);
        lua_rawseti (L, tables, static_cast<lua_Integer> (lua_rawlen (L, tables)) + 1);
    }

    void pushTable (int depth)
    {
        lua_createtable (L, 0, 0);
        const int table = lua_gettop (L);
        remember (table);
        if (data.ConsumeBool())
        {
            pushMetatable();
            lua_setmetatable (L, table);
        }
        lua_Integer nextIndex = 1;
        for (int entries = data.ConsumeIntegralInRange (0, 12); entries > 0 && budget > 0; --entries)
        {
            pushKey (depth, nextIndex, table);
            if (lua_isnil (L, -1) || (lua_type (L, -1) == LUA_TNUMBER && std::isnan (lua_tonumber (L, -1))))
            {
                lua_pop (L, 1);
                continue;
            }
            pushValue (depth + 1);
            lua_rawset (L, table);
        }
    }

    void pushKey (int depth, lua_Integer& nextIndex, int table)
    {
        switch (data.ConsumeIntegralInRange (0, 9))
        {
            case 0: lua_pushinteger (L, nextIndex++); break;
            case 1: lua_pushinteger (L, data.ConsumeIntegralInRange<lua_Integer> (-3, 40)); break;
            case 2: lua_pushinteger (L, pick (data, specialIntegers)); break;
            case 3:
                // Just inside or just past the number of holes a sequence may have.
                lua_pushinteger (L, countEntries (L, table) + maxLuaSequenceHoles + data.ConsumeIntegralInRange (0, 2));
                break;
            case 4: lua_pushnumber (L, pick (data, specialDoubles)); break;
            case 5: pushString(); break;
            case 6: lua_pushstring (L, pick (data, nameKeys)); break;
            case 7: lua_pushboolean (L, data.ConsumeBool() ? 1 : 0); break;
            case 8: pushValue (depth + 1); break;
            default: pushOtherType(); break;
        }
    }

    // A table made before, an ancestor of this value included; nil when there is none.
    void pushEarlierTable()
    {
        const auto count = static_cast<lua_Integer> (lua_rawlen (L, tables));
        if (count == 0)
            lua_pushnil (L);
        else
            lua_rawgeti (L, tables, data.ConsumeIntegralInRange<lua_Integer> (1, count));
    }

    // A leaf inside a chain of one-element tables, possibly far deeper than the conversions go.
    void pushChain (int depth)
    {
        pushValue (maxGeneratedDepth);
        for (int links = data.ConsumeIntegralInRange (0, maxChainLength - depth); links > 0; --links)
        {
            lua_createtable (L, 1, 0);
            lua_insert (L, -2);
            lua_rawseti (L, -2, 1);
        }
    }

    // A long sequence of integers, with a stride of one (dense) or more (sparse).
    void pushSequence()
    {
        const int length = data.ConsumeIntegralInRange (0, 3000);
        const lua_Integer strides[] = { 1, 1, 2, maxLuaSequenceHoles / 4, maxLuaSequenceHoles + 1 };
        const auto stride = pick (data, strides);
        lua_createtable (L, 0, 0);
        remember (lua_gettop (L));
        for (int i = 0; i < length; ++i)
        {
            lua_pushinteger (L, i);
            lua_rawseti (L, -2, 1 + i * stride);
        }
        budget -= length / 16;
    }

    FuzzedDataProvider& data;
    lua_State* L;
    int tables;
    int budget = nodeBudget;
};

// A property name as native code makes one: well-formed UTF-8 without a NUL (the
// names luaToVar accepts back), else the first of the fixed names.
inline juce::Identifier makeName (FuzzedDataProvider& data)
{
    auto text = data.ConsumeBool() ? std::string (pick (data, nameKeys)) : data.ConsumeRandomLengthString (24);
    if (! isUsableName (text))
        text = nameKeys[0];
    const auto name = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    return name.isEmpty() ? juce::Identifier ("empty") : juce::Identifier (name);
}

/** Makes var trees from fuzz data: tables may share subtrees made before (never
    themselves, which would leak), chains nest deeper than the conversions go.
    The conversions copy a shared subtree at every place it is used, so the budget
    counts the nodes of the tree as it would be copied out. */
class VarMaker
{
public:
    explicit VarMaker (FuzzedDataProvider& provider) : data (provider) {}

    juce::var make (int depth)
    {
        const bool leafOnly = ++nodes >= nodeBudget || depth >= maxGeneratedDepth;
        switch (data.ConsumeIntegralInRange (0, leafOnly ? 5 : 9))
        {
            case 0: return data.ConsumeBool();
            case 1:
                return data.ConsumeBool() ? juce::var (data.ConsumeIntegral<int>())
                                          : juce::var (static_cast<juce::int64> (pick (data, specialIntegers)));
            case 2: return data.ConsumeBool() ? pick (data, specialDoubles) : data.ConsumeFloatingPoint<double>();
            case 3:
            {
                const auto text = data.ConsumeRandomLengthString (40);
                return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
            }
            case 4: return otherKind();
            case 5: return {};
            case 6:
            case 7: return table (depth);
            case 8: return shared();
            default: return chain (depth);
        }
    }

private:
    // Kinds that have no Lua form.
    juce::var otherKind()
    {
        switch (data.ConsumeIntegralInRange (0, 3))
        {
            case 0: return juce::var::undefined();
            case 1: return juce::Array<juce::var> { 1, "two" };
            case 2: return new juce::DynamicObject();
            default: return juce::MemoryBlock (3, true);
        }
    }

    // A table made before, when copying it out stays within the budget; else void.
    juce::var shared()
    {
        if (made.empty())
            return {};
        const auto& [table, size] = made[data.ConsumeIntegralInRange<std::size_t> (0, made.size() - 1)];
        if (nodes + size > nodeBudget)
            return {};
        nodes += size;
        return table;
    }

    juce::var table (int depth)
    {
        const int nodesBefore = nodes;
        var::ArrayMap map;
        for (int elements = data.ConsumeIntegralInRange (0, 10); elements > 0; --elements)
            map.array.add (make (depth + 1));
        if (data.ConsumeBool())
        {
            // Void elements, a few or about as many as a sequence may miss.
            const int holes = data.ConsumeBool()
                                  ? data.ConsumeIntegralInRange (0, 4)
                                  : static_cast<int> (maxLuaSequenceHoles) + data.ConsumeIntegralInRange (-8, 8);
            map.array.resize (map.array.size() + holes);
            nodes += holes / 16;
        }
        if (data.ConsumeBool())
            map.array.add (make (depth + 1));
        for (int entries = data.ConsumeIntegralInRange (0, 8); entries > 0; --entries)
            map.named.set (makeName (data), make (depth + 1));
        made.emplace_back (var::ArrayMap::clone (map), nodes - nodesBefore);
        return made.back().first;
    }

    juce::var chain (int depth)
    {
        auto value = make (maxGeneratedDepth);
        for (int links = data.ConsumeIntegralInRange (0, maxChainLength - depth); links > 0; --links)
        {
            ++nodes;
            var::ArrayMap link;
            link.array.add (std::move (value));
            value = var::ArrayMap::clone (link);
        }
        return value;
    }

    FuzzedDataProvider& data;
    // Every table made, with its number of nodes as copied out.
    std::vector<std::pair<juce::var, int>> made;
    int nodes = 0;
};
} // namespace tolvin::fuzz
