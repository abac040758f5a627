#pragma once

#include "foundation/resource_cache_entries.h"

namespace tolvin
{
/** Answers cache requests synchronously, from any thread. A request is loaded
    outside the lock, so two threads may load the same request at once; the
    first insertion wins and both receive it. A failed load is not remembered
    here; the next get loads again.

    The cache supplies Request, Value, getKey (request), load (request) giving
    an optional value, and isReleasable (value). */
template <typename Cache>
class ResourceCacheExecutor final : public ResourceCacheEntries<Cache>
{
public:
    using Request = typename Cache::Request;
    using Value = typename Cache::Value;
    using Lock = typename ResourceCacheEntries<Cache>::Lock;

    ResourceCacheExecutor() = default;

    /** The cached or freshly loaded value; a default value when loading failed. */
    Value get (const Request& request)
    {
        const auto key = this->cache.getKey (request);
        {
            const Lock lock (this->entriesLock);
            if (auto* found = this->findKey (key))
                return *found;
        }

        auto loaded = this->cache.load (request);

        const Lock lock (this->entriesLock);
        if (auto* found = this->findKey (key))
            return *found;
        if (! loaded)
            return {};
        return this->insert (std::move (*loaded), key);
    }

private:
    JUCE_DECLARE_NON_COPYABLE (ResourceCacheExecutor)
};
} // namespace tolvin
