#pragma once

#include <juce_core/juce_core.h>
#include <lua.hpp>

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tolvin::lua
{
/** The type of a Lua value; none is an absent value (an index past the top). */
enum class Type : int
{
    none = LUA_TNONE,
    nil = LUA_TNIL,
    boolean = LUA_TBOOLEAN,
    lightUserdata = LUA_TLIGHTUSERDATA,
    number = LUA_TNUMBER,
    string = LUA_TSTRING,
    table = LUA_TTABLE,
    function = LUA_TFUNCTION,
    userdata = LUA_TUSERDATA,
    thread = LUA_TTHREAD
};

/** Lua's own name of the type: "nil", "boolean", "number", "no value"... */
const char* typeName (Type type) noexcept;

/** The binding's name of the type, as warnings quote it: "lua_nil", "boolean",
    "lightuserdata", "number", "string", "table", "function", "userdata", "thread", "none". */
const char* bindingTypeName (Type type) noexcept;

/** The type of the value at index. */
inline Type typeOf (lua_State* L, int index) noexcept
{
    return static_cast<Type> (lua_type (L, index));
}

/** A table or a full userdata: what the binding accepts wherever it wants a table. */
inline bool isTableLike (lua_State* L, int index) noexcept
{
    const auto type = lua_type (L, index);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
}

/** Lua's nil, as a value to push or to return from a native function. */
struct Nil
{
};
inline constexpr Nil nil {};

/** Restores the stack top on scope exit, so every path leaves the stack as found. */
class StackGuard
{
public:
    explicit StackGuard (lua_State* state) noexcept : L (state), top (lua_gettop (state)) {}
    ~StackGuard() { lua_settop (L, top); }

    /** The top when the guard was made. */
    int base() const noexcept { return top; }

private:
    lua_State* L;
    int top;
    JUCE_DECLARE_NON_COPYABLE (StackGuard)
};

/** How values of type T go on and come off the Lua stack: push, check (strict: no
    conversion between strings and numbers, an integer must be a Lua integer) and
    get (after a successful check). expected names the type for argument errors. */
template <typename T>
struct Stack; // user types: lua_user_type.h

/** juce::var values travel by the conversions of lua_value_conversion.h. */
template <>
struct Stack<juce::var>;

template <>
struct Stack<Nil>
{
    static constexpr const char* expected = "nil";
    static void push (lua_State* L, Nil) { lua_pushnil (L); }
    static bool check (lua_State* L, int index) { return lua_isnoneornil (L, index); }
    static Nil get (lua_State*, int) { return {}; }
};

template <>
struct Stack<bool>
{
    static constexpr const char* expected = "boolean";
    static void push (lua_State* L, bool value) { lua_pushboolean (L, value ? 1 : 0); }
    static bool check (lua_State* L, int index) { return lua_type (L, index) == LUA_TBOOLEAN; }
    static bool get (lua_State* L, int index) { return lua_toboolean (L, index) != 0; }
};

template <std::integral T>
requires (! std::same_as<T, bool>) struct Stack<T>
{
    static constexpr const char* expected = "integer";
    static void push (lua_State* L, T value) { lua_pushinteger (L, static_cast<lua_Integer> (value)); }
    /** A Lua integer within T's range; a float, even an integral one, does not count. */
    static bool check (lua_State* L, int index)
    {
        return lua_isinteger (L, index) != 0 && std::in_range<T> (lua_tointeger (L, index));
    }
    static T get (lua_State* L, int index) { return static_cast<T> (lua_tointeger (L, index)); }
};

template <std::floating_point T>
struct Stack<T>
{
    static constexpr const char* expected = "number";
    static void push (lua_State* L, T value) { lua_pushnumber (L, static_cast<lua_Number> (value)); }
    static bool check (lua_State* L, int index) { return lua_type (L, index) == LUA_TNUMBER; }
    static T get (lua_State* L, int index) { return static_cast<T> (lua_tonumber (L, index)); }
};

template <>
struct Stack<std::string_view>
{
    static constexpr const char* expected = "string";
    static void push (lua_State* L, std::string_view text) { lua_pushlstring (L, text.data(), text.size()); }
    static bool check (lua_State* L, int index) { return lua_type (L, index) == LUA_TSTRING; }
    static std::string_view get (lua_State* L, int index)
    {
        std::size_t length = 0;
        const char* text = lua_tolstring (L, index, &length);
        return { text, length };
    }
};

template <>
struct Stack<std::string> : Stack<std::string_view>
{
    static std::string get (lua_State* L, int index) { return std::string (Stack<std::string_view>::get (L, index)); }
};

template <>
struct Stack<const char*> : Stack<std::string_view>
{
    static void push (lua_State* L, const char* text) { lua_pushstring (L, text); }
    static const char* get (lua_State* L, int index) { return lua_tostring (L, index); }
};

template <>
struct Stack<juce::String> : Stack<std::string_view>
{
    static void push (lua_State* L, const juce::String& text) { lua_pushstring (L, text.toRawUTF8()); }
    static juce::String get (lua_State* L, int index)
    {
        const auto text = Stack<std::string_view>::get (L, index);
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
};

template <std::size_t N>
struct Stack<char[N]> : Stack<const char*>
{
};

/** An absent or nil value reads as an empty optional; an empty optional pushes nil. */
template <typename T>
struct Stack<std::optional<T>>
{
    static constexpr const char* expected = Stack<T>::expected;
    static void push (lua_State* L, const std::optional<T>& value)
    {
        if (value)
            Stack<T>::push (L, *value);
        else
            lua_pushnil (L);
    }
    static bool check (lua_State* L, int index) { return lua_isnoneornil (L, index) || Stack<T>::check (L, index); }
    static std::optional<T> get (lua_State* L, int index)
    {
        if (lua_isnoneornil (L, index))
            return std::nullopt;
        return Stack<T>::get (L, index);
    }
};

/** The Stack traits of a value type as passed (references and cv removed, arrays kept). */
template <typename T>
using StackOf = Stack<std::remove_cvref_t<T>>;

/** Pushes one value. */
template <typename T>
void push (lua_State* L, T&& value)
{
    StackOf<T>::push (L, std::forward<T> (value));
}
} // namespace tolvin::lua
