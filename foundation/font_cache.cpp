/*
 * Turns a font request into a cache key and, separately, into the juce::Font that key stands for.
 * Both functions read the same five fields, so a setting added to one belongs in the other as
 * well.
 */
#include "foundation/font_cache.h"

#include "foundation/request_key.h"

namespace tolvin
{
std::uint64_t FontCache::getKey (const Request& request) noexcept
{
    return RequestKey::fromPointer (request.typeface.get())
        .with (request.height)
        .with (request.horizontalScale)
        .with (request.extraKerning)
        .with (request.underline)
        .get();
}

std::optional<FontCache::Value> FontCache::load (const Request& request)
{
    juce::Font font = request.typeface != nullptr ? juce::Font (request.typeface) : juce::Font();
    font.setHeight (request.height);
    // A neutral setting is skipped, which leaves the font's own value untouched.
    if (request.extraKerning != 0.0f)
        font.setExtraKerningFactor (request.extraKerning);
    if (request.horizontalScale != 1.0f)
        font.setHorizontalScale (request.horizontalScale);
    if (request.underline)
        font.setUnderline (true);
    return font;
}
} // namespace tolvin
