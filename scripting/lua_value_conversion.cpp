#include "scripting/lua_value_conversion.h"

#include "foundation/array_map.h"
#include "foundation/logging.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tolvin
{
namespace
{
    // Lua stack slots that one level of either conversion needs: table, key, value.
    constexpr int slotsPerLevel = 3;

    void logBadKey (const char* keyType)
    {
        luaError ("Child objects and properties may only be referenced by strings or integers. You used a {}",
                  juce::String (keyType));
    }

    // A name is cut at a NUL character, so two names that differ after one would become one.
    bool nameHoldsNul (std::string_view name)
    {
        return name.find ('\0') != std::string_view::npos;
    }

    // The name for messages, each NUL character written as \0.
    std::string nameWithVisibleNuls (std::string_view name)
    {
        std::string text;
        for (const char c : name)
        {
            if (c == '\0')
                text += "\\0";
            else
                text += c;
        }
        return text;
    }

    template <typename Function> decltype (auto) withPushed (const lua::Object& value, Function&& function)
    {
        lua_State* L = value.state();
        lua::StackGuard guard (L);
        value.push (L);
        return function (L, lua_gettop (L));
    }

    void pushVarAt (lua_State* L, const juce::var* value, int depth)
    {
        if (value == nullptr)
            lua_pushnil (L);
        else if (value->isBool())
            lua_pushboolean (L, static_cast<bool> (*value) ? 1 : 0);
        else if (value->isInt() || value->isInt64())
            lua_pushinteger (L, static_cast<juce::int64> (*value));
        else if (value->isDouble())
            lua_pushnumber (L, static_cast<double> (*value));
        else if (value->isString())
            lua_pushstring (L, value->toString().toRawUTF8());
        else if (const auto* map = var::ArrayMap::fromVar (*value))
        {
            if (depth >= maxLuaTableDepth)
            {
                luaError ("Tables may not be nested more than {} levels deep.", maxLuaTableDepth);
                lua_pushnil (L);
                return;
            }
            luaL_checkstack (L, slotsPerLevel, "tables nested too deeply");
            lua_createtable (L, map->array.size(), map->named.size());
            lua_Integer key = 1;
            for (const auto& element : map->array)
            {
                pushVarAt (L, &element, depth + 1);
                lua_rawseti (L, -2, key++);
            }
            for (const auto& entry : map->named)
            {
                lua_pushstring (L, entry.name.toString().toRawUTF8());
                pushVarAt (L, &entry.value, depth + 1);
                lua_rawset (L, -3);
            }
        }
        else
            lua_pushnil (L);
    }

    class TableConverter
    {
    public:
        explicit TableConverter (lua_State* state) : L (state) {}

        // keyIndex: where the key of this value lies, for messages; 0 at the top.
        juce::var convert (int index, int keyIndex, int depth)
        {
            switch (lua_type (L, index))
            {
            case LUA_TBOOLEAN:
                return lua_toboolean (L, index) != 0;
            case LUA_TNUMBER:
                if (lua_isinteger (L, index))
                    return static_cast<juce::int64> (lua_tointeger (L, index));
                return static_cast<double> (lua_tonumber (L, index));
            case LUA_TSTRING:
                return lua::StackOf<juce::String>::get (L, index);
            case LUA_TTABLE:
                return convertTable (lua_absindex (L, index), keyIndex, depth);
            default:
                return {};
            }
        }

    private:
        juce::var convertTable (int index, int keyIndex, int depth)
        {
            if (!converted.insert (lua_topointer (L, index)).second)
            {
                luaError ("Tables may not contain circular references. Property '{}' points to an existing table.",
                          keyIndex != 0 ? luaKeyToString (L, keyIndex) : juce::String());
                return {};
            }
            if (depth >= maxLuaTableDepth)
            {
                luaError ("Tables may not be nested more than {} levels deep.", maxLuaTableDepth);
                return {};
            }
            luaL_checkstack (L, slotsPerLevel, "tables nested too deeply");

            const auto entries = countEntries (index);
            var::ArrayMap map;
            if (const auto length = static_cast<int> (std::min<lua_Unsigned> (lua_rawlen (L, index), entries));
                length > 0)
                map.array.ensureStorageAllocated (length);

            lua_pushnil (L);
            while (lua_next (L, index) != 0)
            {
                const int key = lua_gettop (L) - 1;
                if (lua_type (L, key) == LUA_TNUMBER)
                {
                    // Lua keeps integral float keys as integers; the other floats store nothing.
                    const lua_Integer k = lua_isinteger (L, key) ? lua_tointeger (L, key) : 0;
                    if (k > static_cast<lua_Integer> (entries) + maxLuaSequenceHoles)
                    {
                        luaError ("Table key {} is too large for a table of {} entries; a sequence may miss at most {} "
                                  "elements.",
                                  k, entries, maxLuaSequenceHoles);
                        lua_pop (L, 2);
                        return {};
                    }
                    auto value = convert (-1, key, depth + 1);
                    if (k >= 1)
                    {
                        const auto position = static_cast<int> (k - 1);
                        if (map.array.size() <= position)
                            map.array.resize (position + 1);
                        map.array.getReference (position) = std::move (value);
                    }
                }
                else if (lua_type (L, key) == LUA_TSTRING)
                {
                    if (const auto name = lua::StackOf<std::string_view>::get (L, key); nameHoldsNul (name))
                    {
                        luaError ("Table key '{}' contains a NUL character; names may not contain one.",
                                  nameWithVisibleNuls (name));
                    }
                    else
                    {
                        auto value = convert (-1, key, depth + 1);
                        map.named.set (luaStringToIdentifier (L, key), std::move (value));
                    }
                }
                lua_pop (L, 1);
            }
            return var::ArrayMap::clone (map);
        }

        lua_Unsigned countEntries (int index)
        {
            lua_Unsigned count = 0;
            lua_pushnil (L);
            while (lua_next (L, index) != 0)
            {
                ++count;
                lua_pop (L, 1);
            }
            return count;
        }

        lua_State* L;
        // Every table converted in this call; never shrunk, so a table reached twice is refused too.
        std::unordered_set<const void*> converted;
    };
} // namespace

void pushVar (lua_State* L, const juce::var* value)
{
    pushVarAt (L, value, 0);
}

lua::Object varToLua (lua_State* L, const juce::var* value)
{
    pushVar (L, value);
    return lua::Object::pop (L);
}

juce::var luaToVar (lua_State* L, int index)
{
    return TableConverter (L).convert (index, 0, 0);
}

juce::var luaToVar (const lua::Object& value)
{
    if (!value.valid())
        return {};
    return withPushed (value, [] (lua_State* L, int index) { return luaToVar (L, index); });
}

juce::String luaKeyToString (lua_State* L, int index)
{
    if (lua_type (L, index) == LUA_TSTRING)
        return lua::StackOf<juce::String>::get (L, index);
    if (lua_type (L, index) == LUA_TNUMBER)
    {
        int isInteger = 0;
        const auto integer = lua_tointegerx (L, index, &isInteger);
        if (isInteger != 0)
            return juce::String (integer);
    }
    logBadKey (lua_type (L, index) == LUA_TNUMBER ? "fractional number" : luaL_typename (L, index));
    return {};
}

juce::String luaKeyToString (const lua::Object& key)
{
    if (!key.valid())
    {
        logBadKey (lua::typeName (lua::Type::nil));
        return {};
    }
    return withPushed (key, [] (lua_State* L, int index) { return luaKeyToString (L, index); });
}

juce::Identifier luaStringToIdentifier (lua_State* L, int index)
{
    if (lua_type (L, index) != LUA_TSTRING || lua_rawlen (L, index) == 0)
        return {};
    return juce::Identifier (lua::StackOf<juce::String>::get (L, index));
}

juce::Identifier luaStringToIdentifier (const lua::Object& value)
{
    if (!value.valid())
        return {};
    return withPushed (value, [] (lua_State* L, int index) { return luaStringToIdentifier (L, index); });
}
} // namespace tolvin
