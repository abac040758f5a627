#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

namespace tolvin
{
/** A font of a typeface (null: JUCE's default) with size and style settings. */
struct FontRequest
{
    juce::Typeface::Ptr typeface;
    float height = 0.0f;
    /** 1 for none. */
    float horizontalScale = 1.0f;
    /** 0 for none. */
    float extraKerning = 0.0f;
    bool underline = false;
};

/** Makes fonts from a typeface and settings, for ResourceCacheExecutor; the
    same typeface object with equal settings shares one font. Never releasable. */
struct FontCache
{
    using Request = FontRequest;
    using Value = juce::Font;

    /** Seeded by the typeface's address, then height, horizontal scale, extra kerning and underline. */
    static std::uint64_t getKey (const Request& request) noexcept;
    /** Always a font. Any thread. */
    static std::optional<Value> load (const Request& request);
    static bool isReleasable (const Value&) noexcept { return false; }
};
} // namespace tolvin
