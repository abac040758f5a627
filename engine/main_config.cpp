/*
 * Turns a named embedded resource into a project configuration. The first function finds the
 * resource and reads it whole into memory, the second parses those bytes. Either failure is logged
 * with the file's name before a std::logic_error with a fixed text is thrown.
 */
#include "engine/main_config.h"

#include "foundation/logging.h"
#include "foundation/resource_finder.h"
#include "foundation/startup_containers.h"

#include <stdexcept>

namespace tolvin
{
ProjectConfig loadMainConfig (const juce::String& name)
{
    // Without the validity check: a missing file is reported below, in its own words.
    const ResourceFinder finder (createEmbeddedResourceContainers(), true);
    const auto resource = finder.createInputStream (name);
    if (resource.stream == nullptr)
    {
        log (LoggerId::general, logCritical, "Main config file '{}' was not found.", name);
        throw std::logic_error ("Main config file not found.");
    }

    juce::MemoryBlock data;
    resource.stream->readIntoMemoryBlock (data);
    // The span points into the local data block, which lives until the parse has returned.
    return loadMainConfigFromData (name, { static_cast<const std::byte*> (data.getData()), data.getSize() });
}

ProjectConfig loadMainConfigFromData (const juce::String& name, std::span<const std::byte> data)
{
    // A view over the caller's bytes, with the length taken from the span, so no terminating zero
    // is needed.
    const std::string_view text (reinterpret_cast<const char*> (data.data()), data.size());
    auto parsed = parseProjectConfig (text, name, std::nullopt);
    if (! parsed)
    {
        log (LoggerId::general, logCritical, "Main config file '{}' could not be loaded.", name);
        throw std::logic_error ("Main config file could not be loaded");
    }
    return { std::move (parsed->info), std::move (parsed->audioIO) };
}
} // namespace tolvin
