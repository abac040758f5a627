/*
 * Reads the type and id that a Lua object carries in its metadata table. Both lookups fetch that
 * table afresh, and they differ on bad data: an unusable type name yields nothing, while an
 * unusable id falls back to 0.
 */
#include "scripting/lua_object_shape.h"

#include "scripting/lua_names.h"
#include "scripting/lua_value_conversion.h"

#include <cmath>

namespace tolvin
{
namespace
{
    // Floats at or beyond this magnitude have no 64-bit integer form.
    constexpr double int64Limit = 0x1p63;

    lua::Table metaOf (const lua::Table& object)
    {
        return lua::Table (object.get (luaObjectShape::meta));
    }
} // namespace

std::optional<juce::Identifier> getLuaObjectType (const lua::Table& object)
{
    const auto type = metaOf (object).get (luaObjectShape::type);
    if (isUnusableLuaName (type, "Object type"))
        return std::nullopt;
    return luaStringToIdentifier (type);
}

juce::int64 getLuaObjectId (const lua::Table& object)
{
    const auto id = metaOf (object).get (luaObjectShape::id);
    if (id.is<juce::int64>())
        return id.as<juce::int64>();
    if (id.type() == lua::Type::number)
    {
        const auto number = id.as<double>();
        // Casting a double outside the 64-bit range is undefined, hence the bounds. NaN fails both
        // comparisons and ends as 0, like the infinities; a fraction is cut towards zero, so 2.7
        // gives 2.
        if (number > -int64Limit && number < int64Limit)
            return static_cast<juce::int64> (number);
    }
    return 0;
}
} // namespace tolvin
