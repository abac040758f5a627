#pragma once

#include "foundation/resource_reference.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvin
{
/** Makes JUCE typefaces from font files in the project's resources, for
    ResourceCacheExecutor, filed by the path's hash; never releasable. A path
    that failed (OpenType, missing, undecodable) is remembered: it is warned
    about once and not read again while the cache lives. */
class TypefaceCache
{
public:
    using Request = ResourceReference;
    using Value = juce::Typeface::Ptr;

    static std::uint64_t getKey (const Request& request) noexcept;
    /** The typeface, or nothing (logged on "lua" as a warning). Any thread. */
    std::optional<Value> load (const Request& request);
    static bool isReleasable (const Value&) noexcept { return false; }

private:
    bool hasFailed (std::uint64_t key) const;
    void markFailed (std::uint64_t key);

    mutable std::mutex failedMutex;
    std::vector<std::uint64_t> failedKeys;
};
} // namespace tolvin
