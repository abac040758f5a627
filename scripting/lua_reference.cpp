/*
 * Keeps Lua values alive for C++ by storing them in the state's registry and holding the slot
 * number. Whatever thread a value comes from, its reference is tied to the main thread, and type
 * queries and table accesses run on that thread's stack. Table's get and set templates leave their
 * operands there, and the functions here finish the access under lua_pcall, so a failing
 * metamethod becomes a C++ exception.
 */
#include "scripting/lua_reference.h"

#include "scripting/lua_error.h"

namespace tolvin::lua
{
namespace
{
    // References live in the main thread's registry: a coroutine that made one may be collected.
    lua_State* mainThreadOf (lua_State* L)
    {
        lua_rawgeti (L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
        auto* main = lua_tothread (L, -1);
        lua_pop (L, 1);
        return main;
    }

    int getField (lua_State* L)
    {
        lua_gettable (L, 1);
        return 1;
    }

    int setField (lua_State* L)
    {
        lua_settable (L, 1);
        return 0;
    }

    // Runs f over the arguments on the stack in protected mode, so that an error of a
    // metamethod leaves the state consistent and reaches the caller as an Error.
    void callProtected (lua_State* L, lua_CFunction f, int arguments, int results)
    {
        lua_pushcfunction (L, f);
        // The function must lie below its arguments: for a read, the stack table, key becomes f,
        // table, key, since -2 - 1 = -3.
        lua_insert (L, -arguments - 1);
        if (const auto status = lua_pcall (L, arguments, results, 0); status != LUA_OK)
        {
            // lua_pcall has replaced the function and its arguments by one error value, so a
            // single pop rebalances the stack once the value has been read.
            auto error = makeError (L, status, -1);
            lua_pop (L, 1);
            throw error;
        }
    }
} // namespace

Object::Object (lua_State* state, int index)
{
    index = lua_absindex (state, index);
    L = mainThreadOf (state);
    lua_pushvalue (state, index);
    if (state != L)
        lua_xmove (state, L, 1);
    // A nil takes no slot but gets LUA_REFNIL; L is set all the same, so valid() holds for it.
    ref = luaL_ref (L, LUA_REGISTRYINDEX);
}

Object::Object (const Object& other) : L (other.L)
{
    if (L != nullptr)
    {
        // The copy needs a slot of its own, because each destructor frees the slot it holds.
        lua_rawgeti (L, LUA_REGISTRYINDEX, other.ref);
        ref = luaL_ref (L, LUA_REGISTRYINDEX);
    }
}

Object::Object (Object&& other) noexcept
    : L (std::exchange (other.L, nullptr)), ref (std::exchange (other.ref, LUA_NOREF))
{
}

Object& Object::operator= (Object other) noexcept
{
    // The old reference moves into the by-value parameter, whose destructor releases it on return;
    // assigning an Object to itself therefore works too.
    std::swap (L, other.L);
    std::swap (ref, other.ref);
    return *this;
}

Object::~Object()
{
    if (L != nullptr)
        luaL_unref (L, LUA_REGISTRYINDEX, ref);
}

Object Object::pop (lua_State* L)
{
    Object object (L, -1);
    lua_pop (L, 1);
    return object;
}

void Object::push (lua_State* target) const
{
    if (L == nullptr)
    {
        lua_pushnil (target);
        return;
    }
    // All threads of a state share one registry, so target may be a coroutine.
    lua_rawgeti (target, LUA_REGISTRYINDEX, ref);
}

Type Object::type() const
{
    if (L == nullptr)
        return Type::nil;
    StackGuard guard (L);
    push (L);
    return typeOf (L, -1);
}

bool Object::isTruthy() const
{
    if (L == nullptr)
        return false;
    StackGuard guard (L);
    push (L);
    return lua_toboolean (L, -1) != 0;
}

Table Table::create (lua_State* L, int arraySize, int namedSize)
{
    lua_createtable (L, arraySize, namedSize);
    return Table (Object::pop (L));
}

Object Table::getPushed() const
{
    callProtected (state(), getField, 2, 1);
    return Object::pop (state());
}

void Table::setPushed() const
{
    callProtected (state(), setField, 3, 0);
}

std::vector<std::pair<Object, Object>> Table::pairs() const
{
    lua_State* L = state();
    StackGuard guard (L);
    std::vector<std::pair<Object, Object>> entries;
    push (L);
    // A userdata passes as a Table elsewhere but cannot be walked by lua_next, so it yields no
    // entries.
    if (lua_type (L, -1) != LUA_TTABLE)
        return entries;
    lua_pushnil (L);
    while (lua_next (L, -2) != 0)
    {
        entries.emplace_back (Object (L, -2), Object (L, -1));
        // Pops the value alone: lua_next needs the key on top to find the next entry.
        lua_pop (L, 1);
    }
    return entries;
}
} // namespace tolvin::lua
