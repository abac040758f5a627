#pragma once

#include "foundation/resource_finder.h"
#include "scripting/lua_module_source.h"

namespace tolvin
{
/** Lua modules read through a resource finder, which must outlive this source. */
class ResourceModuleSource : public LuaModuleSource
{
public:
    explicit ResourceModuleSource (const ResourceFinder& resourceFinder) : finder (resourceFinder) {}

    /** The resource's bytes; an existing empty resource gives an empty text, a
        missing one the finder's reason, one larger than maxLuaModuleSize file too large. */
    std::string read (const juce::String& path, std::error_code& error) const override;

private:
    const ResourceFinder& finder;
};
} // namespace tolvin
