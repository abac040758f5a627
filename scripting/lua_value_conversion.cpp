#include "scripting/lua_value_conversion.h"

#include "foundation/array_map.h"
#include "foundation/logging.h"
#include "scripting/lua_names.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

    template <typename Function>
    decltype (auto) withPushed (const lua::Object& value, Function&& function)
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

    // Fibonacci hashing of an address: the top bits of the product spread neighbouring addresses.
    std::size_t addressHash (const void* address, int bits)
    {
        const auto product = reinterpret_cast<std::uintptr_t> (address) * std::uint64_t { 0x9E3779B97F4A7C15 };
        return static_cast<std::size_t> (product >> (64 - bits));
    }

    // Values by the address of a Lua object, for one conversion: open addressing in a power-of-two
    // array kept at most half full, so a look-up takes no division and an entry no allocation of its
    // own (std::unordered_map makes a node for each).
    template <typename Value>
    class AddressMap
    {
    public:
        /** The value of the address, and whether it was added now (then it is default-made). The
            reference holds until the next call. */
        std::pair<Value&, bool> tryEmplace (const void* address)
        {
            if (2 * (count + 1) > slots.size())
                grow();
            auto& slot = slotFor (address);
            const bool added = slot.address == nullptr;
            if (added)
            {
                slot.address = address;
                ++count;
            }
            return { slot.value, added };
        }

    private:
        struct Slot
        {
            const void* address = nullptr;
            [[no_unique_address]] Value value {};
        };

        // The slot of the address, or the empty one where it belongs.
        Slot& slotFor (const void* address)
        {
            const auto mask = slots.size() - 1;
            for (auto i = addressHash (address, bits);; i = (i + 1) & mask)
                if (slots[i].address == nullptr || slots[i].address == address)
                    return slots[i];
        }

        void grow()
        {
            bits = slots.empty() ? 4 : bits + 1;
            auto old = std::exchange (slots, std::vector<Slot> (std::size_t { 1 } << bits));
            for (auto& slot : old)
                if (slot.address != nullptr)
                    slotFor (slot.address) = std::move (slot);
        }

        std::vector<Slot> slots;
        std::size_t count = 0;
        int bits = 0;
    };

    // The juce::Strings one conversion made of Lua strings, by text address: a small direct-mapped
    // cache, one slot an address, so repeated strings share one juce::String and the many strings
    // met once take little room; a clash makes the string again.
    class RecentStrings
    {
    public:
        /** The juce::String of the string at index; it holds until the next call. */
        const juce::String& get (lua_State* L, int index)
        {
            const char* text = lua_tostring (L, index);
            auto& slot = slots[addressHash (text, bits)];
            if (slot.text != text)
            {
                slot.text = text;
                slot.string = lua::StackOf<juce::String>::get (L, index);
            }
            return *slot.string;
        }

    private:
        static constexpr int bits = 6;
        struct Slot
        {
            const char* text = nullptr;
            // optional: no juce::String is made or destroyed for a slot never used.
            std::optional<juce::String> string;
        };
        std::array<Slot, std::size_t { 1 } << bits> slots {};
    };

    // The juce::var of a Lua value of the given type other than a table (see luaToVar).
    juce::var scalarToVar (lua_State* L, int index, int type)
    {
        switch (type)
        {
            case LUA_TBOOLEAN: return lua_toboolean (L, index) != 0;
            case LUA_TNUMBER:
                if (lua_isinteger (L, index))
                    return static_cast<juce::int64> (lua_tointeger (L, index));
                return static_cast<double> (lua_tonumber (L, index));
            case LUA_TSTRING: return lua::StackOf<juce::String>::get (L, index);
            default: return {};
        }
    }

    // Converts a table with all it holds: a table met a second time is refused, and the names of
    // keys and repeated strings are made once. Lua keeps one copy of each short string and frees
    // nothing while a conversion runs (it makes nothing in Lua), so within one conversion a string's
    // text address stands for its text.
    class TableConverter
    {
    public:
        explicit TableConverter (lua_State* state) : L (state) {}

        // index: an absolute index; keyIndex: where the key of this table lies, for messages; 0 at the top.
        juce::var convertTable (int index, int keyIndex, int depth)
        {
            if (! converted.tryEmplace (lua_topointer (L, index)).second)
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

            auto* map = new var::ArrayMap();
            juce::var result (map);
            // Counting the entries takes a second traversal, so it waits for a key beyond the entries
            // met so far plus the allowed holes: one within that is within the table's count too.
            lua_Unsigned met = 0;
            std::optional<lua_Unsigned> entries;

            lua_pushnil (L);
            const int key = lua_gettop (L);
            while (lua_next (L, index) != 0)
            {
                ++met;
                switch (lua_type (L, key))
                {
                    case LUA_TNUMBER:
                    {
                        // Lua turns float keys with an integer value into integers; any other float key
                        // reads as 0 and stores nothing.
                        const lua_Integer k = lua_tointeger (L, key);
                        if (k > static_cast<lua_Integer> (met) + maxLuaSequenceHoles)
                        {
                            if (! entries)
                                entries = countEntries (index);
                            if (k > static_cast<lua_Integer> (*entries) + maxLuaSequenceHoles)
                            {
                                luaError ("Table key {} is too large for a table of {} entries; a sequence may miss at "
                                          "most {} elements.",
                                          k, *entries, maxLuaSequenceHoles);
                                lua_pop (L, 2);
                                return {};
                            }
                        }
                        addElement (*map, k, key, depth);
                        break;
                    }
                    case LUA_TSTRING: addNamed (*map, key, depth); break;
                    default: break;
                }
                lua_pop (L, 1);
            }
            return result;
        }

    private:
        // The value above the key, converted.
        juce::var convertValue (int key, int depth)
        {
            const int index = key + 1;
            switch (const auto type = lua_type (L, index))
            {
                case LUA_TSTRING: return strings.get (L, index);
                case LUA_TTABLE: return convertTable (index, key, depth + 1);
                default: return scalarToVar (L, index, type);
            }
        }

        // The value above the key goes to position k of the array part; a key below 1 stores nothing.
        void addElement (var::ArrayMap& map, lua_Integer k, int key, int depth)
        {
            auto value = convertValue (key, depth);
            if (k < 1)
                return;
            const auto position = static_cast<int> (k - 1);
            if (position == map.array.size()) // the usual case: the next element of a sequence
                map.array.add (std::move (value));
            else
            {
                if (position > map.array.size())
                    map.array.resize (position + 1);
                map.array.getReference (position) = std::move (value);
            }
        }

        // The value above the key goes to the named part, unless the key holds a NUL character.
        void addNamed (var::ArrayMap& map, int key, int depth)
        {
            std::size_t length = 0;
            const char* text = lua_tolstring (L, key, &length);
            if (const std::string_view name (text, length); ! isUsableName (name))
            {
                logUnusableName ("Table key", name);
                return;
            }
            auto value = convertValue (key, depth);
            map.named.set (identifierOf (key, text), std::move (value));
        }

        const juce::Identifier& identifierOf (int key, const char* text)
        {
            auto [identifier, added] = identifiers.tryEmplace (text);
            if (added)
                identifier = luaStringToIdentifier (L, key);
            return identifier;
        }

        lua_Unsigned countEntries (int index)
        {
            luaL_checkstack (L, 2, "tables nested too deeply");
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
        // Every table converted in this call (a set: no values); never shrunk, so a table reached
        // twice is refused too.
        AddressMap<std::monostate> converted;
        // By the key's text address: each key string goes through JUCE's string pool once.
        AddressMap<juce::Identifier> identifiers;
        RecentStrings strings;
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
    if (const auto type = lua_type (L, index); type != LUA_TTABLE)
        return scalarToVar (L, index, type);
    return TableConverter (L).convertTable (lua_absindex (L, index), 0, 0);
}

juce::var luaToVar (const lua::Object& value)
{
    if (! value.valid())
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
    if (! key.valid())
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
    if (! value.valid())
        return {};
    return withPushed (value, [] (lua_State* L, int index) { return luaStringToIdentifier (L, index); });
}
} // namespace tolvin
