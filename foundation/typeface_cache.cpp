/*
 * Turns a resource reference into a typeface and remembers, by path hash, the paths that failed.
 * Loading goes from cheap tests to costly ones: empty path, known failure, file suffix, opening
 * the stream, decoding. The failed keys are shared between threads, and a mutex guards them just
 * while they are searched or extended, not while a file is read.
 */
#include "foundation/typeface_cache.h"

#include "foundation/logging.h"
#include "foundation/platform_font_data.h"
#include "foundation/request_key.h"

#include <algorithm>

namespace tolvin
{
std::uint64_t TypefaceCache::getKey (const Request& request) noexcept
{
    // The finder plays no part in the key, so equal paths share one key whichever finder they
    // refer to.
    return RequestKey::hashText (request.path);
}

std::optional<TypefaceCache::Value> TypefaceCache::load (const Request& request)
{
    if (request.path.isEmpty())
        return std::nullopt;

    const auto key = getKey (request);
    if (hasFailed (key))
        return std::nullopt;

    // The suffix test is case-sensitive: "Face.OTF" is tried as a font file.
    if (request.path.endsWith ("otf"))
    {
        luaWarning ("OTF fonts cannot be rendered. Use a TrueType font instead:\n{}", request.path);
        markFailed (key);
        return std::nullopt;
    }

    auto opened = openProjectResource (request);
    if (opened.stream == nullptr)
    {
        luaWarning ("Couldn't load font file: {}", request.path);
        markFailed (key);
        return std::nullopt;
    }

    juce::MemoryBlock data;
    opened.stream->readIntoMemoryBlock (data);
    opened.stream.reset();

    // Data that fails the check is not given to the system font loader; its null pointer takes the
    // same route as a failed decode.
    auto typeface = isDecodableFontData (data)
                        ? juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize())
                        : juce::Typeface::Ptr();
    if (typeface == nullptr)
    {
        luaWarning ("Decoding font file '{}' failed", request.path);
        markFailed (key);
        return std::nullopt;
    }
    return typeface;
}

bool TypefaceCache::hasFailed (std::uint64_t key) const
{
    const std::scoped_lock lock (failedMutex);
    return std::find (failedKeys.begin(), failedKeys.end(), key) != failedKeys.end();
}

void TypefaceCache::markFailed (std::uint64_t key)
{
    const std::scoped_lock lock (failedMutex);
    failedKeys.push_back (key);
}
} // namespace tolvin
