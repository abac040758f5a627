#include "scripting/lua_function.h"

#include "scripting/lua_error.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace tolvin::lua::detail
{
namespace
{
    constexpr const char* metatableName = "tolvin.NativeFunction";
    constexpr const char* unknownExceptionText = "caught (...) exception";

    // What a native function's userdata holds once its finalizer ran: while a state
    // closes, finalizers run in an order Lua chooses, and a later one may still call it.
    struct FinalizedFunction final : NativeFunction
    {
        int call (lua_State* L) override { return luaL_error (L, "native function called after it was finalized"); }
    };

    int destroyNativeFunction (lua_State* L)
    {
        auto* function = static_cast<NativeFunction*> (lua_touserdata (L, 1));
        function->~NativeFunction();
        // Every callable derives from NativeFunction, so this fits in its place.
        static_assert (sizeof (FinalizedFunction) == sizeof (NativeFunction));
        new (function) FinalizedFunction();
        return 0;
    }

    int invokeNativeFunction (lua_State* L)
    {
        auto* function = static_cast<NativeFunction*> (lua_touserdata (L, lua_upvalueindex (1)));
        std::string failure;
        try
        {
            return function->call (L);
        }
        catch (const Error& error)
        {
            failure = error.message();
        }
        catch (const std::exception& exception)
        {
            failure = exception.what();
        }
        catch (void*)
        {
            // Lua's own error unwinding (the C++ build throws a pointer): let it pass.
            throw;
        }
        catch (...)
        {
            failure = unknownExceptionText;
        }
        // Raised outside the handlers, so the native exception is gone before Lua unwinds.
        lua_pushlstring (L, failure.data(), failure.size());
        return lua_error (L);
    }
} // namespace

void* beginNativeFunction (lua_State* L, std::size_t size)
{
    if (luaL_newmetatable (L, metatableName) != 0)
    {
        lua_pushcfunction (L, destroyNativeFunction);
        lua_setfield (L, -2, "__gc");
        // Scripts may not reach or replace the metatable of native functions.
        lua_pushboolean (L, 0);
        lua_setfield (L, -2, "__metatable");
    }
    return lua_newuserdatauv (L, size, 0);
}

void finishNativeFunction (lua_State* L)
{
    lua_insert (L, -2);
    lua_setmetatable (L, -2);
    lua_pushcclosure (L, invokeNativeFunction, 1);
}

void argumentError (lua_State* L, int index, const char* expected)
{
    if (std::string_view (expected) == "integer" && lua_type (L, index) == LUA_TNUMBER)
        luaL_argerror (L, index,
                       lua_isinteger (L, index) ? "integer out of range" : "number has no integer representation");
    luaL_typeerror (L, index, expected);
    // luaL_typeerror never returns; this keeps the compiler informed.
    std::abort();
}
} // namespace tolvin::lua::detail
