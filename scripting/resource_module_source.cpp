#include "scripting/resource_module_source.h"

namespace tolvin
{
std::string ResourceModuleSource::read (const juce::String& path, std::error_code& error) const
{
    auto resource = finder.createInputStream (path);
    if (resource.stream == nullptr)
    {
        // The finder gives no stream for an empty resource either: ask whether it exists.
        error = finder.exists (path);
        return {};
    }

    // One byte past the limit tells a module that is too large, however large it is.
    juce::MemoryBlock bytes;
    resource.stream->readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxLuaModuleSize + 1));
    if (bytes.getSize() > maxLuaModuleSize)
    {
        error = std::make_error_code (std::errc::file_too_large);
        return {};
    }
    error.clear();
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}
} // namespace tolvin
