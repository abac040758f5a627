#pragma once

#include "foundation/embedded_resources.h"
#include "foundation/resource_container.h"

#include <functional>
#include <string_view>
#include <vector>

namespace tolvin
{
/** Resources in the program's own read-only data. Lookups go through a
    function from name to bytes; only the names given at construction are
    listed, though the lookup may answer others. */
class EmbeddedResourceContainer final : public ResourceContainer
{
public:
    /** The bytes of the named resource; empty when the name is absent. */
    using Lookup = std::function<EmbeddedBytes (std::string_view name)>;

    EmbeddedResourceContainer (Lookup lookupFunction, std::vector<std::string_view> listedNames,
                               const juce::String& containerName);

    bool hasResources() const override;
    std::error_code check (const juce::String& resourceName) const override;
    /** A stream over the program's data in place, without a copy. */
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& resourceName) const override;
    std::unique_ptr<IteratorBase> createIterator() const override;

    class EmbeddedIt;

private:
    static std::unique_ptr<juce::InputStream> openBytes (EmbeddedBytes bytes);

    const Lookup lookup;
    const std::vector<std::string_view> names;
};

/** The program's own resources outside "tolvin/", named "factory". */
std::unique_ptr<EmbeddedResourceContainer> createFactoryContainer();
} // namespace tolvin
