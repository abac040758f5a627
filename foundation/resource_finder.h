#pragma once

#include "foundation/resource_container.h"

#include <shared_mutex>

namespace tolvin
{
/** Finds resources by relative name in an ordered list of containers; the
    first container that has the name wins. The reserved container "embedded"
    (the program's own names under "tolvin/") always comes first.

    The list is fixed at construction. Any thread may look up at once: lookups
    hold the lock in shared mode. Code that walks the containers itself takes
    `lock` shared too. */
class ResourceFinder
{
public:
    /** The result of a lookup: the name asked for and its stream (null when
        no container gave one). */
    struct OpenedResource
    {
        juce::String name;
        std::unique_ptr<juce::InputStream> stream;
    };

    /** Takes the list, puts "embedded" in front, reports unsafe or ambiguous
        paths and, unless skipValidityCheck, a list without any usable container. */
    explicit ResourceFinder (ResourceContainerList containerList, bool skipValidityCheck = false);
    ~ResourceFinder();

    OpenedResource createInputStream (const juce::String& resourceName) const;

    /** Success when some container has the name; else the first error other
        than no such file, or no such file. */
    std::error_code exists (const juce::String& resourceName) const;

    mutable std::shared_mutex lock;
    ResourceContainerList containers;

private:
    void addEmbeddedContainer();
    void checkPathsAreSafe() const;
    void findPathConflicts (const juce::String& prefix) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ResourceFinder)
    JUCE_DECLARE_NON_COPYABLE (ResourceFinder)
};
} // namespace tolvin
