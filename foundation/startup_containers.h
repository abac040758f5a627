#pragma once

#include "foundation/resource_container.h"

namespace tolvin
{
/** The application's containers, searched after the finder's own "embedded":
    the content packs of the content folder, "factory", then "user". So packs
    override the program's own resources and the user's folder only adds names.
    The folders come from the product preferences. */
ResourceContainerList createAppResourceContainers (const juce::File& contentDirectory, const juce::File& userDirectory);

/** Appends every pack whose index ("*.cp0000") lies directly in the folder, in
    name order; packs that do not open are skipped. */
void addContentPacks (ResourceContainerList& containers, const juce::File& contentDirectory);

/** Appends "factory", then a folder container named "user". */
void addFactoryAndUserContainers (ResourceContainerList& containers, const juce::File& userDirectory);

/** Only "factory": the containers of the project configuration loader. */
ResourceContainerList createEmbeddedResourceContainers();
} // namespace tolvin
