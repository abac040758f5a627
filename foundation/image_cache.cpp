/*
 * Turns an image request into pixels of the exact size asked for, or into nothing: sizes below 1
 * are rejected as an error code, other requests are decoded at full size and resampled only on a
 * mismatch.
 */
#include "foundation/image_cache.h"

#include "foundation/image_resampler.h"

namespace tolvin
{
const ResampledImageRequest::ErrorCode& ResampledImageRequest::ErrorCode::get() noexcept
{
    // Error categories compare by address, so codes match only while all share this instance.
    static const ErrorCode instance;
    return instance;
}

std::string ResampledImageRequest::ErrorCode::message (int code) const
{
    return code == zeroSizedImage ? "Zero sized image" : "unknown error";
}

bool ImageCache::isSamePending (const Request& a, const Request& b) noexcept
{
    // Compares sizes only, so the caller must already have matched the resource.
    return a.width == b.width && a.height == b.height;
}

std::error_code ImageCache::checkRequest (const Request& request)
{
    // Whether the owner still lives is asked on the message thread only, where
    // it is destroyed; a result nobody wants is then dropped there.
    if (request.width < 1 || request.height < 1)
        return { ResampledImageRequest::ErrorCode::zeroSizedImage, ResampledImageRequest::ErrorCode::get() };
    return {};
}

std::optional<ImageCache::Value> ImageCache::load (const Request& request)
{
    auto opened = openProjectResource (request.resource);
    if (opened.stream == nullptr)
        return std::nullopt;

    // Chosen by the stream's content, not the path's extension.
    auto* format = juce::ImageFileFormat::findImageFormatForStream (*opened.stream);
    if (format == nullptr)
        return std::nullopt;

    auto decoded = format->decodeImage (*opened.stream);
    if (! decoded.isValid())
        return std::nullopt;

    // Sizes are taken before resampling: an 800x600 file requested at 200x150 still reports
    // 800x600.
    Value value { decoded, decoded.getWidth(), decoded.getHeight() };
    if (decoded.getWidth() != request.width || decoded.getHeight() != request.height)
        value.image = resampleImage (decoded, request.width, request.height);
    // Resampling gives a null image for a pixel format it does not know.
    if (! value.image.isValid())
        return std::nullopt;
    return value;
}
} // namespace tolvin
