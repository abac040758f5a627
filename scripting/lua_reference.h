#pragma once

#include "scripting/lua_stack.h"

#include <utility>
#include <vector>

namespace tolvin::lua
{
class Table;

/** A reference to one Lua value, kept in the registry so the collector leaves it
    alone. Copying makes a second reference; an empty Object refers to nothing and
    pushes nil. An Object must be released before its state is closed. */
class Object
{
public:
    Object() = default;
    /** Refers to the value at index of L's stack; the stack is left as it was. */
    Object (lua_State* L, int index);
    Object (const Object& other);
    Object (Object&& other) noexcept;
    Object& operator= (Object other) noexcept;
    ~Object();

    /** Makes a reference to the value on top of the stack and pops it. */
    static Object pop (lua_State* L);

    /** The state's main thread, or null for an empty Object. */
    lua_State* state() const noexcept { return L; }
    /** Whether the Object refers to a value at all (nil counts as one). */
    bool valid() const noexcept { return L != nullptr; }

    /** Pushes the value (nil for an empty Object) on L's stack; L shares the state. */
    void push (lua_State* target) const;

    /** The value's type; nil for an empty Object. */
    Type type() const;
    /** Lua's truth: every value but nil and false; false for an empty Object. */
    bool isTruthy() const;
    /** Whether the value passes the strict check of T; false for an empty Object. */
    template <typename T>
    bool is() const
    {
        if (L == nullptr)
            return false;
        StackGuard guard (L);
        push (L);
        return StackOf<T>::check (L, -1);
    }
    /** The value as T; only after is<T>() held. */
    template <typename T>
    T as() const
    {
        StackGuard guard (L);
        push (L);
        return StackOf<T>::get (L, -1);
    }

private:
    lua_State* L = nullptr;
    int ref = LUA_NOREF;
};

/** An Object known to be a table (or a userdata indexed through its metatable). */
class Table : public Object
{
public:
    Table() = default;
    Table (lua_State* L, int index) : Object (L, index) {}
    explicit Table (Object object) : Object (std::move (object)) {}

    /** A new empty table in L's state, with room for the given array and named parts. */
    static Table create (lua_State* L, int arraySize = 0, int namedSize = 0);

    /** The field under key with the normal indexing rules (metatables included),
        read in protected mode: an error of a metamethod throws an Error. */
    template <typename Key>
    Object get (const Key& key) const
    {
        pushKeyed (key);
        return getPushed();
    }
    /** The field as T when it passes T's strict check, else nothing. */
    template <typename T, typename Key>
    std::optional<T> getAs (const Key& key) const
    {
        const auto value = get (key);
        if (! value.template is<T>())
            return std::nullopt;
        return value.template as<T>();
    }
    /** Assigns the field with the normal rules (a __newindex metamethod sees it),
        in protected mode: an error throws an Error. */
    template <typename Key, typename Value>
    void set (const Key& key, Value&& value) const
    {
        pushKeyed (key);
        lua::push (state(), std::forward<Value> (value));
        setPushed();
    }

    /** The field under key without metamethods. */
    template <typename Key>
    Object rawGet (const Key& key) const
    {
        lua_State* L = state();
        push (L);
        lua::push (L, key);
        lua_rawget (L, -2);
        lua_remove (L, -2);
        return Object::pop (L);
    }
    /** Assigns the field without metamethods. */
    template <typename Key, typename Value>
    void rawSet (const Key& key, Value&& value) const
    {
        lua_State* L = state();
        StackGuard guard (L);
        push (L);
        lua::push (L, key);
        lua::push (L, std::forward<Value> (value));
        lua_rawset (L, -3);
    }

    /** Every key and value, in the table's traversal order, taken before the caller
        walks them, so the caller may change the table meanwhile. */
    std::vector<std::pair<Object, Object>> pairs() const;

private:
    template <typename Key>
    void pushKeyed (const Key& key) const
    {
        lua_State* L = state();
        push (L);
        lua::push (L, key);
    }
    Object getPushed() const;
    void setPushed() const;
};

template <>
struct Stack<Object>
{
    static constexpr const char* expected = "value";
    static void push (lua_State* L, const Object& value) { value.push (L); }
    static bool check (lua_State*, int) { return true; }
    static Object get (lua_State* L, int index) { return Object (L, index); }
};

template <>
struct Stack<Table>
{
    static constexpr const char* expected = "table";
    static void push (lua_State* L, const Table& value) { value.push (L); }
    static bool check (lua_State* L, int index) { return isTableLike (L, index); }
    static Table get (lua_State* L, int index) { return Table (L, index); }
};
} // namespace tolvin::lua
