#pragma once

#include "scripting/lua_call.h"
#include "scripting/lua_error_report.h"

#include <new>
#include <optional>
#include <type_traits>
#include <variant>

namespace tolvin
{
/** What callLuaSafely<T> gives when the call succeeded: read (L, index of the first
    result, or 0 when there is none) checks that result strictly, without conversion. */
template <typename T>
struct LuaCallResult
{
    static std::optional<T> read (lua_State* L, int index)
    {
        if (index == 0 || ! lua::StackOf<T>::check (L, index))
            return std::nullopt;
        return lua::StackOf<T>::get (L, index);
    }
};

/** Nothing expected: a nil or absent first result counts, anything else does not. */
template <>
struct LuaCallResult<void>
{
    static std::optional<std::monostate> read (lua_State* L, int index)
    {
        if (index != 0 && ! lua_isnil (L, index))
            return std::nullopt;
        return std::monostate {};
    }
};

/** An integer: a Lua integer (a float never counts), cast to T. */
template <std::integral T>
requires (! std::same_as<T, bool>) struct LuaCallResult<T>
{
    static std::optional<T> read (lua_State* L, int index)
    {
        if (index == 0 || ! lua_isinteger (L, index))
            return std::nullopt;
        return static_cast<T> (lua_tointeger (L, index));
    }
};

/** A boolean: a nil or absent first result counts as false. */
template <>
struct LuaCallResult<bool>
{
    static std::optional<bool> read (lua_State* L, int index)
    {
        if (index == 0 || lua_isnil (L, index))
            return false;
        if (lua_type (L, index) != LUA_TBOOLEAN)
            return std::nullopt;
        return lua_toboolean (L, index) != 0;
    }
};

/** The type callLuaSafely<T> returns an optional of: std::monostate for void. */
template <typename T>
using LuaCallValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail
{
    /** Reports the error value on top of L: throws std::bad_alloc for a memory text,
        else formats and logs it and applies "--quit-on-error". */
    void reportFailedCall (lua_State* L);
} // namespace detail

/** The one way native code calls a Lua function. Calls the value when it is a
    function, in protected mode with a traceback; a Lua error is formatted, logged
    on "lua" and gives an empty result, never an exception, except running out of
    memory (std::bad_alloc). The first result is checked strictly against Result
    (see LuaCallResult); a result of another type gives an empty result, silently.
    The stack is left as found. */
template <typename Result = void, typename... Args>
std::optional<LuaCallValue<Result>> callLuaSafely (const lua::Object& function, Args&&... arguments)
{
    try
    {
        if (function.type() != lua::Type::function)
            return std::nullopt;
        lua_State* L = function.state();
        lua::StackGuard guard (L);
        function.push (L);
        (lua::push (L, std::forward<Args> (arguments)), ...);
        if (lua::protectedCall (L, sizeof...(Args)) != LUA_OK)
        {
            detail::reportFailedCall (L);
            return std::nullopt;
        }
        const int first = lua_gettop (L) > guard.base() ? guard.base() + 1 : 0;
        return LuaCallResult<Result>::read (L, first);
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        reportUnknownLuaException();
    }
    catch (void*)
    {
        // Lua's own error unwinding passes through (the C++ build throws a pointer).
        throw;
    }
    catch (...)
    {
        reportUnknownLuaException();
    }
    return std::nullopt;
}
} // namespace tolvin
