/*
 * Names Lua types in two vocabularies, Lua's own and the binding's. They differ for nil ("nil",
 * "lua_nil"), light userdata ("userdata", "lightuserdata") and an absent value ("no value",
 * "none").
 */
#include "scripting/lua_stack.h"

namespace tolvin::lua
{
const char* typeName (Type type) noexcept
{
    // lua_typename reads a static table and ignores its state argument.
    return lua_typename (nullptr, static_cast<int> (type));
}

const char* bindingTypeName (Type type) noexcept
{
    switch (type)
    {
        case Type::none: return "none";
        case Type::nil: return "lua_nil";
        case Type::boolean: return "boolean";
        case Type::lightUserdata: return "lightuserdata";
        case Type::number: return "number";
        case Type::string: return "string";
        case Type::table: return "table";
        case Type::function: return "function";
        case Type::userdata: return "userdata";
        case Type::thread: return "thread";
    }
    // Reached only by a value outside the enumerators, which each return above.
    return "none";
}
} // namespace tolvin::lua
