/*
 * Serves resources by passing each name to a lookup function and wrapping the bytes it returns in
 * a stream. Opening by name and opening through an iterator both end in openBytes, so an empty
 * result gives null on either path. The name list feeds only iteration and hasResources; it does
 * not limit what check or createInputStream can find.
 */
#include "foundation/embedded_resource_container.h"

#include "foundation/meta_file_format.h"

namespace tolvin
{
class EmbeddedResourceContainer::EmbeddedIt final : public ResourceContainer::IteratorBase
{
public:
    // The iterator owns its lookup and list, so it needs nothing from the container later, but the
    // text behind the views must outlive it.
    EmbeddedIt (Lookup l, std::vector<std::string_view> n) : lookup (std::move (l)), names (std::move (n)) {}

    bool isAtEnd() const override { return index >= names.size(); }
    void next() override { ++index; }

    juce::String getName() const override
    {
        if (isAtEnd())
            return {};
        // The length is passed because a string_view need not end in a null.
        return juce::String::fromUTF8 (names[index].data(), static_cast<int> (names[index].size()));
    }

    std::unique_ptr<juce::InputStream> createInputStream() const override
    {
        return isAtEnd() ? nullptr : openBytes (lookup (names[index]));
    }

private:
    Lookup lookup;
    std::vector<std::string_view> names;
    size_t index = 0;
};

EmbeddedResourceContainer::EmbeddedResourceContainer (Lookup lookupFunction, std::vector<std::string_view> listedNames,
                                                      const juce::String& containerName)
    : ResourceContainer (containerName), lookup (std::move (lookupFunction)), names (std::move (listedNames))
{
}

bool EmbeddedResourceContainer::hasResources() const
{
    return ! names.empty();
}

std::error_code EmbeddedResourceContainer::check (const juce::String& resourceName) const
{
    // A resource of zero bytes counts as missing here, in step with the null from
    // createInputStream.
    if (lookup (resourceName.toRawUTF8()).empty())
        return std::make_error_code (std::errc::no_such_file_or_directory);
    return {};
}

std::unique_ptr<juce::InputStream> EmbeddedResourceContainer::createInputStream (const juce::String& resourceName) const
{
    return openBytes (lookup (resourceName.toRawUTF8()));
}

std::unique_ptr<ResourceContainer::IteratorBase> EmbeddedResourceContainer::createIterator() const
{
    return std::make_unique<EmbeddedIt> (lookup, names);
}

std::unique_ptr<juce::InputStream> EmbeddedResourceContainer::openBytes (EmbeddedBytes bytes)
{
    if (bytes.empty())
        return nullptr;

    // With false the stream refers to the bytes without copying them, so they must outlive it.
    return TolvinMetaFileFormat::wrapIfMetaFile (
        std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false));
}

std::unique_ptr<EmbeddedResourceContainer> createFactoryContainer()
{
    return std::make_unique<EmbeddedResourceContainer> (findFactoryResource, getFactoryResourceNames(), "factory");
}
} // namespace tolvin
