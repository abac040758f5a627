/*
 * Assembles the ordered container lists that a resource lookup searches, where the position in the
 * list decides which container wins a shared name. The application's list is built by appending,
 * packs first and the two fixed containers after them, so the order of these calls matters. The
 * other list holds the factory container alone.
 */
#include "foundation/startup_containers.h"

#include "foundation/content_pack.h"
#include "foundation/directory_resource_container.h"
#include "foundation/embedded_resource_container.h"

namespace tolvin
{
ResourceContainerList createAppResourceContainers (const juce::File& contentDirectory, const juce::File& userDirectory)
{
    ResourceContainerList containers;
    addContentPacks (containers, contentDirectory);
    addFactoryAndUserContainers (containers, userDirectory);
    return containers;
}

void addContentPacks (ResourceContainerList& containers, const juce::File& contentDirectory)
{
    auto indexFiles = contentDirectory.findChildFiles (juce::File::findFiles, false, "*.cp0000");
    // Name order, so that which pack wins does not depend on the file system.
    indexFiles.sort();

    // An open that yields nothing adds no entry, so one bad pack does not keep out the rest.
    for (const auto& indexFile : indexFiles)
        if (auto pack = ContentPack::open (indexFile))
            containers.push_back (std::move (pack));
}

void addFactoryAndUserContainers (ResourceContainerList& containers, const juce::File& userDirectory)
{
    containers.push_back (createFactoryContainer());
    containers.push_back (std::make_unique<DirectoryResourceContainer> (userDirectory, "user"));
}

ResourceContainerList createEmbeddedResourceContainers()
{
    ResourceContainerList containers;
    containers.push_back (createFactoryContainer());
    return containers;
}
} // namespace tolvin
