#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <system_error>

namespace tolvin
{
/** Where the module loader of a Lua state reads module files ("tolvin/print.lua"):
    the project's resources, or a map in tests. It must outlive every state whose
    loader uses it, and answer on the thread that runs that state. */
class LuaModuleSource
{
public:
    virtual ~LuaModuleSource() = default;

    /** The whole content of the resource at path; on failure sets error (generic
        category: no such file, not permitted, permission denied) and returns nothing. */
    virtual std::string read (const juce::String& path, std::error_code& error) const = 0;
};
} // namespace tolvin
