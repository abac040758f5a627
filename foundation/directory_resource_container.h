#pragma once

#include "foundation/resource_container.h"

namespace tolvin
{
/** Resources in a folder on disk. Names must stay inside the folder: a name
    that climbs out of it, directly or through a symbolic link, is refused.
    Only regular files are resources: a FIFO or a device counts as missing
    and is never opened, as opening it could block. */
class DirectoryResourceContainer final : public ResourceContainer
{
public:
    /** An empty name takes the folder's own name. */
    DirectoryResourceContainer (const juce::File& folder, const juce::String& containerName);

    bool hasResources() const override;
    std::error_code check (const juce::String& resourceName) const override;
    /** The file mapped into memory (nothing is copied); null for an empty file. */
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& resourceName) const override;
    std::unique_ptr<IteratorBase> createIterator() const override;

    const juce::File root;

    /** Walks the folder recursively: regular files only, hidden files skipped,
        symbolic links followed but each real folder walked once (see
        forEachVisibleFile), names relative to the root and sorted, so that the
        order does not depend on the file system. */
    class FileIt;

    /** A memory stream over a read-only mapping that it owns. */
    class MemoryMappedInputStream;

private:
    std::error_code resolve (const juce::String& resourceName, juce::File& file) const;
};
} // namespace tolvin
