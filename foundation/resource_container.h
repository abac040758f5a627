#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <system_error>

namespace tolvin
{
/** A named source of resources addressed by relative names with forward slashes.

    Lookups report failures as generic-category error codes: no such file or
    directory, operation not permitted (a name that leaves the container) or
    permission denied. Streams have already passed the meta file detection, so
    callers receive plain content. check and createInputStream may be called
    from several threads at once. */
class ResourceContainer
{
public:
    /** Walks a container's listable entries; starts on the first one. It does
        not lock its container and must not outlive it. */
    class IteratorBase
    {
    public:
        virtual ~IteratorBase() = default;
        virtual bool isAtEnd() const = 0;
        virtual void next() = 0;
        /** The current entry's name. */
        virtual juce::String getName() const = 0;
        /** A stream of the current entry, or null when it cannot be read. */
        virtual std::unique_ptr<juce::InputStream> createInputStream() const = 0;
    };

    explicit ResourceContainer (juce::String containerName) : name (std::move (containerName)) {}
    virtual ~ResourceContainer() = default;

    /** Whether the container can give anything at all. */
    virtual bool hasResources() const = 0;
    /** Success when the name can be read, else why not. */
    virtual std::error_code check (const juce::String& resourceName) const = 0;
    /** A stream of the resource's content, or null when it is missing or unreadable. */
    virtual std::unique_ptr<juce::InputStream> createInputStream (const juce::String& resourceName) const = 0;
    /** An iterator over the listable entries. */
    virtual std::unique_ptr<IteratorBase> createIterator() const = 0;

    /** The container's name: "embedded", "factory", "user", "online", a pack's or a folder's name. */
    const juce::String name;

private:
    JUCE_DECLARE_NON_COPYABLE (ResourceContainer)
};

/** An ordered list of containers, as the finder takes it. */
using ResourceContainerList = std::vector<std::unique_ptr<ResourceContainer>>;
} // namespace tolvin
