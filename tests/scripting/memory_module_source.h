#pragma once

#include "scripting/lua_module_source.h"

#include <map>
#include <string>

namespace tolvin::test
{
/** Lua modules from a map of path to text; every read is counted. A missing path
    answers no such file, a path in denied answers permission denied. */
class MemoryModuleSource : public LuaModuleSource
{
public:
    std::string read (const juce::String& path, std::error_code& error) const override
    {
        ++reads[path.toStdString()];
        if (denied.count (path.toStdString()) != 0)
        {
            error = std::make_error_code (std::errc::permission_denied);
            return {};
        }
        const auto found = files.find (path.toStdString());
        if (found == files.end())
        {
            error = std::make_error_code (std::errc::no_such_file_or_directory);
            return {};
        }
        error.clear();
        return found->second;
    }

    /** How often path was read. */
    int readsOf (const std::string& path) const { return reads.count (path) != 0 ? reads.at (path) : 0; }

    std::map<std::string, std::string> files;
    std::map<std::string, bool> denied;

private:
    mutable std::map<std::string, int> reads;
};
} // namespace tolvin::test
