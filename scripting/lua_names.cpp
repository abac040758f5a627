#include "scripting/lua_names.h"

#include "foundation/logging.h"

#include <string>

namespace tolvin
{
bool holdsEmbeddedNul (std::string_view name) noexcept
{
    return name.find ('\0') != std::string_view::npos;
}

void logNameWithNul (const char* kind, std::string_view name)
{
    std::string shown;
    for (const auto c : name)
    {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    luaError ("{} can't have a name with a NUL character: '{}'.", kind, shown);
}

bool isLuaNameWithNul (const lua::Object& value, const char* kind)
{
    if (! value.is<std::string_view>())
        return false;
    const auto name = value.as<std::string>();
    if (! holdsEmbeddedNul (name))
        return false;
    logNameWithNul (kind, name);
    return true;
}
} // namespace tolvin
