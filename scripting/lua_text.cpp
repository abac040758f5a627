#include "scripting/lua_text.h"

namespace tolvin
{
bool hasLuaText (const lua::Object& value)
{
    const auto type = value.type();
    return type == lua::Type::string || type == lua::Type::number;
}

juce::String luaTextOf (const lua::Object& value)
{
    if (! hasLuaText (value))
        return {};
    lua_State* L = value.state();
    lua::StackGuard guard (L);
    value.push (L);
    // Converts the pushed copy of a number in place; the argument stays a number.
    lua_tolstring (L, -1, nullptr);
    return lua::StackOf<juce::String>::get (L, -1);
}

std::optional<juce::String> luaTextIfAny (const lua::Object& value)
{
    if (! hasLuaText (value))
        return std::nullopt;
    return luaTextOf (value);
}
} // namespace tolvin
