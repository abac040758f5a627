#pragma once

#include "scripting/lua_reference.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tolvin
{
/** The fields of every object of the Lua object model: "__meta" holds "type" (the
    node type's name) and "id" (an integer unique in its state); "__props" maps
    property names to values; "__children" maps child keys to child objects. */
namespace luaObjectShape
{
    inline constexpr const char* meta = "__meta";
    inline constexpr const char* props = "__props";
    inline constexpr const char* children = "__children";
    inline constexpr const char* type = "type";
    inline constexpr const char* id = "id";
    /** The optional member that hears property changes made by native code. */
    inline constexpr const char* broadcastChange = "broadcastChange";
} // namespace luaObjectShape

/** The object's node type: the string in "type" of its "__meta", or the empty
    identifier when that is missing, not a string or empty; nothing when the string
    holds a NUL (logged, see lua_names.h). Indexing an object (or a "__meta") that
    is not indexable throws lua::Error. */
std::optional<juce::Identifier> getLuaObjectType (const lua::Table& object);

/** The "id" of the object's "__meta" (0 when it is not a number); throws lua::Error
    as getLuaObjectType does. */
juce::int64 getLuaObjectId (const lua::Table& object);
} // namespace tolvin
