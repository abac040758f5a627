#pragma once

#include "foundation/resource_finder.h"

#include <juce_core/juce_core.h>

#include <system_error>

namespace tolvin
{
/** The name of one resource inside the project's containers, with a weak
    reference to the project's finder. Copies share the reference by count
    only, so copying never allocates once the finder's weak-reference master
    exists (the project's resources create it up front). */
struct ResourceReference
{
    /** The resource's relative path. */
    juce::String path;
    /** The project's finder; empty until attached, and once the finder is gone. */
    juce::WeakReference<ResourceFinder> finder;

    /** Points the reference at the finder (creating its master on first use). */
    void attach (ResourceFinder& projectFinder) { finder = &projectFinder; }

    /** The finder's check result for the path, or operation_canceled when the
        finder is gone or was never attached. */
    std::error_code check() const;
};

/** Opens the referenced resource: {path, the finder's stream} while the finder
    lives, else {path, no stream}. */
ResourceFinder::OpenedResource openProjectResource (const ResourceReference& reference);
} // namespace tolvin
