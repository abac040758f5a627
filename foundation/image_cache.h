#pragma once

#include "foundation/request_key.h"
#include "foundation/resource_reference.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <system_error>

namespace tolvin
{
/** A component's request for an image resource at an exact pixel size. */
struct ResampledImageRequest
{
    /** Why a request cannot be served ("Image resampling error"). */
    class ErrorCode final : public std::error_category
    {
    public:
        enum : int
        {
            zeroSizedImage = 1
        };

        /** The process's one instance. */
        static const ErrorCode& get() noexcept;

        const char* name() const noexcept override { return "Image resampling error"; }
        std::string message (int code) const override;
    };

    ResourceReference resource;
    /** The requesting component; empty once it is destroyed. Read on the message thread only. */
    juce::WeakReference<juce::Component> owner;
    int width = 0;
    int height = 0;
};

/** An image at the requested size, sharing its pixels with the cache entry,
    and the size it was decoded at. */
struct ResampledImageData
{
    juce::Image image;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

/** Decodes image resources through JUCE's image formats and resamples them to
    the requested size, for ResourceCacheAsyncExecutor. Entries are filed by
    the path alone; a request matches an entry of its size, or any entry of
    its path when it asks for a width or height below 1. An entry is
    releasable once nothing outside the cache shares its pixels. */
struct ImageCache
{
    using Request = ResampledImageRequest;
    using Value = ResampledImageData;

    static constexpr const char* accessErrorFormat = "Image '{}' could not be accessed: {}";

    // Inline, as a cache hit is little more than these two.
    static std::uint64_t getKey (const Request& request) noexcept
    {
        return RequestKey::hashText (request.resource.path);
    }
    static const ResourceReference& getResource (const Request& request) noexcept { return request.resource; }
    static bool matches (const Value& entry, const Request& request) noexcept
    {
        return request.width < 1 || request.height < 1
               || (entry.image.getWidth() == request.width && entry.image.getHeight() == request.height);
    }
    static bool isSamePending (const Request& a, const Request& b) noexcept;
    /** A size below 1 in either direction: "Zero sized image". Worker thread. */
    static std::error_code checkRequest (const Request& request);
    /** The decoded image, resampled when its size differs; nothing when the
        resource has no stream or cannot be decoded. Worker thread. */
    static std::optional<Value> load (const Request& request);
    static bool isReleasable (const Value& entry) noexcept { return entry.image.getReferenceCount() < 2; }
};
} // namespace tolvin
