#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <system_error>

namespace tolvin
{
/** The most bytes a module file may hold; a source refuses a larger one without
    reading all of it. */
constexpr std::size_t maxLuaModuleSize = 16 * 1024 * 1024;

/** Where the module loader of a Lua state reads module files ("tolvin/print.lua"):
    the project's resources, or a map in tests. It must outlive every state whose
    loader uses it, and answer on the thread that runs that state. */
class LuaModuleSource
{
public:
    virtual ~LuaModuleSource() = default;

    /** The whole content of the resource at path; on failure sets error (generic
        category: no such file, not permitted, permission denied, or file too large
        beyond maxLuaModuleSize) and returns nothing. */
    virtual std::string read (const juce::String& path, std::error_code& error) const = 0;
};
} // namespace tolvin
