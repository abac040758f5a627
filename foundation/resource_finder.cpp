/*
 * Resolves a resource name against an ordered list of containers, where the first that can supply
 * it wins. The constructor puts the embedded container ahead of the caller's list, then reports
 * reserved or clashing names and, unless told to skip it, a lack of usable containers. Lookups
 * share the lock, while the insertion takes it exclusively.
 */
#include "foundation/resource_finder.h"

#include "foundation/embedded_resource_container.h"
#include "foundation/logging.h"

#include <set>

namespace tolvin
{
namespace
{
    juce::String joinLines (const std::set<juce::String>& names)
    {
        juce::String text;
        for (const auto& name : names)
            text << name << "\n";
        return text;
    }
} // namespace

ResourceFinder::ResourceFinder (ResourceContainerList containerList, bool skipValidityCheck)
    : containers (std::move (containerList))
{
    addEmbeddedContainer();
    checkPathsAreSafe();

    if (skipValidityCheck)
        return;

    // Taken only now because both calls above lock for themselves, and a thread must not lock a
    // standard shared mutex it already holds.
    const std::shared_lock guard (lock);
    const auto usable =
        std::any_of (containers.begin(), containers.end(),
                     [] (const auto& container) { return container->name != "embedded" && container->hasResources(); });
    if (! usable)
        luaError ("No valid resource directories found!");
}

ResourceFinder::~ResourceFinder()
{
    // Weak references to the finder turn null here, before its members are destroyed.
    masterReference.clear();
}

void ResourceFinder::addEmbeddedContainer()
{
    std::vector<std::string_view> names;
    for (auto name : getEmbeddedResourceNames())
        if (hasReservedResourcePrefix (name))
            names.push_back (name);

    // Tests the prefix again because the name asked for need not come from the filtered list;
    // without the prefix it gives empty bytes.
    auto lookup = [] (std::string_view name) -> EmbeddedBytes
    {
        if (! hasReservedResourcePrefix (name))
            return {};
        return findEmbeddedResource (hashEmbeddedName (name));
    };

    const std::unique_lock guard (lock);
    // At the front, so that no other container can override a name it supplies.
    containers.insert (containers.begin(),
                       std::make_unique<EmbeddedResourceContainer> (std::move (lookup), std::move (names), "embedded"));
}

void ResourceFinder::checkPathsAreSafe() const
{
    findPathConflicts (juce::String (reservedResourcePrefix.data(), reservedResourcePrefix.size()));
}

void ResourceFinder::findPathConflicts (const juce::String& prefix) const
{
    // Directory iterators give names with the platform's separator.
    auto platformPrefix = prefix;
    // Where the separator is a backslash, "tolvin/" becomes "tolvin\" and so matches a listed
    // "tolvin\a.lua".
    if (platformPrefix.endsWithChar ('/') || platformPrefix.endsWithChar ('\\'))
        platformPrefix = platformPrefix.dropLastCharacters (1) + juce::File::getSeparatorString();

    std::set<juce::String> unsafe, seen, ambiguous;
    {
        const std::shared_lock guard (lock);
        for (const auto& container : containers)
        {
            // Its names rightly carry the reserved prefix and would all be reported as unsafe.
            if (container->name == "embedded")
                continue;

            for (auto it = container->createIterator(); ! it->isAtEnd(); it->next())
            {
                const auto name = it->getName();
                // Reserved names never enter seen, so they are reported once, as unsafe. A name
                // listed three times fails its second and third insertion, yet ambiguous holds it
                // once.
                if (name.startsWith (platformPrefix))
                    unsafe.insert (name);
                else if (! seen.insert (name).second)
                    ambiguous.insert (name);
            }
        }
    }

    if (! ambiguous.empty())
        luaError ("Ambiguous resource paths detected.\nhint: Multiple files have the same relative path from a "
                  "directory specified in your config 'factoryContent':\n{}",
                  joinLines (ambiguous));

    if (! unsafe.empty())
        luaError ("Unsafe resource paths detected.\nhint: Don't use 'tolvin/' as a directory: it's reserved.\n{}",
                  joinLines (unsafe));
}

ResourceFinder::OpenedResource ResourceFinder::createInputStream (const juce::String& resourceName) const
{
    const std::shared_lock guard (lock);
    for (const auto& container : containers)
        if (auto stream = container->createInputStream (resourceName))
            return { resourceName, std::move (stream) };

    return { resourceName, nullptr };
}

std::error_code ResourceFinder::exists (const juce::String& resourceName) const
{
    const std::shared_lock guard (lock);
    std::error_code result;

    for (const auto& container : containers)
    {
        const auto error = container->check (resourceName);
        if (! error)
            return {};

        // A more telling error replaces "no such file", and then stays: not found, permission
        // denied, not found gives permission denied.
        if (! result || result == std::errc::no_such_file_or_directory)
            result = error;
    }

    return result;
}
} // namespace tolvin
