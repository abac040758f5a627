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

    juce::MemoryBlock bytes;
    resource.stream->readIntoMemoryBlock (bytes);
    error.clear();
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}
} // namespace tolvin
