#pragma once

#include "scripting/lua_function.h"

#include <type_traits>
#include <utility>

namespace tolvin::lua
{
namespace detail
{
    /** One address per user type: the registry key of its metatable. */
    template <typename T>
    inline const char userTypeKey = 0;

    /** Pushes the metatable registered under key, or nil when there is none. */
    void pushUserTypeMetatable (lua_State* L, const void* key);
    /** Creates the metatable under key with name, destructor and methods table; leaves the methods table pushed. */
    void createUserType (lua_State* L, const void* key, const char* name, lua_CFunction destroy);
    /** The userdata at index when its metatable is the one under key, else null. */
    void* toUserData (lua_State* L, int index, const void* key);
    /** Raises "attempt to use a user type that was never registered". */
    [[noreturn]] void unregisteredUserType (lua_State* L);

    template <typename T>
    int destroyUserObject (lua_State* L)
    {
        static_cast<T*> (lua_touserdata (L, 1))->~T();
        return 0;
    }
} // namespace detail

/** Registers T as a Lua user type in one state: userdata values of T with a
    metatable that destroys them and gives their methods. A method is a native
    callable whose first parameter is T& (the object, called with ':'). */
template <typename T>
class UserType
{
public:
    /** Creates T's metatable in L, named name for messages ("Foo expected"). */
    UserType (lua_State* state, const char* name) : L (state)
    {
        StackGuard guard (L);
        detail::createUserType (L, &detail::userTypeKey<T>, name, detail::destroyUserObject<T>);
    }

    /** Adds a method; f takes T& first, then its Lua arguments. */
    template <typename F>
    UserType& method (const char* methodName, F&& f)
    {
        StackGuard guard (L);
        detail::pushUserTypeMetatable (L, &detail::userTypeKey<T>);
        lua_getfield (L, -1, "__index");
        pushFunction (L, std::forward<F> (f));
        lua_setfield (L, -2, methodName);
        return *this;
    }

private:
    lua_State* L;
};

/** Pushes a new userdata holding T made from the arguments; T must be registered. */
template <typename T, typename... A>
void pushUserObject (lua_State* L, A&&... arguments)
{
    detail::pushUserTypeMetatable (L, &detail::userTypeKey<T>);
    if (lua_isnil (L, -1))
        detail::unregisteredUserType (L);
    void* memory = lua_newuserdatauv (L, sizeof (T), 0);
    new (memory) T (std::forward<A> (arguments)...);
    lua_insert (L, -2);
    lua_setmetatable (L, -2);
}

/** The T held by the userdata at index, or null when the value is not a T. */
template <typename T>
T* toUserObject (lua_State* L, int index)
{
    return static_cast<T*> (detail::toUserData (L, index, &detail::userTypeKey<T>));
}

/** Any other class type travels as a user type: pushed by copy, read by reference. */
template <typename T>
requires std::is_class_v<T>
struct Stack<T>
{
    static constexpr const char* expected = "userdata";
    static void push (lua_State* L, const T& value) { pushUserObject<T> (L, value); }
    static void push (lua_State* L, T&& value) { pushUserObject<T> (L, std::move (value)); }
    static bool check (lua_State* L, int index) { return toUserObject<T> (L, index) != nullptr; }
    static T& get (lua_State* L, int index) { return *toUserObject<T> (L, index); }
};
} // namespace tolvin::lua
