/*
 * Gives Lua a function that measures a text on one line. beforeUserScriptRuns installs it in the
 * layout module's internal table; a call reads its argument into Options, then measure gets the
 * font from the provider and the glyphs from the shared cache and returns width and height as
 * whole numbers.
 */
#include "gui/text_layout_addon.h"

#include "scripting/lua_function.h"
#include "scripting/lua_require.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tolvin
{
namespace
{
    // Wide enough that the line never wraps or shortens.
    constexpr float unlimitedWidth = 1.0e10f;

    template <typename T>
    void readField (const lua::Table& table, const char* key, T& field)
    {
        // When getAs yields nothing, the field keeps the default it came with.
        if (auto value = table.getAs<T> (key))
            field = std::move (*value);
    }

    // Far beyond any screen; keeps a font of absurd size within an int.
    constexpr float largestSize = 1.0e9f;

    /** Up to the next whole number; a size that is not a number gives 0. */
    int roundUp (float value)
    {
        const auto up = std::ceil (value);
        // 12.2 gives 13 and -3 gives 0; the comparison is false for a NaN too, which must not
        // reach the cast.
        return up >= 0.0f ? static_cast<int> (std::min (up, largestSize)) : 0;
    }
} // namespace

TextLayoutAddon::Options TextLayoutAddon::Options::read (const lua::Object& object)
{
    Options options;
    if (object.type() != lua::Type::table)
        return options;
    const lua::Table table (object);
    readField (table, "value", options.text);
    readField (table, "font", options.fontName);
    readField (table, "fontSize", options.font.height);
    readField (table, "tracking", options.font.horizontalScale);
    readField (table, "extraKerning", options.font.extraKerning);
    readField (table, "underline", options.font.underline);
    return options;
}

TextLayoutAddon::TextLayoutAddon (FontProvider provider)
    : fontProvider (std::move (provider)), cache (GlyphArrangementCache::getInstance())
{
}

TextLayoutAddon::~TextLayoutAddon()
{
    // Balances the getInstance call of the constructor.
    GlyphArrangementCache::release();
}

void TextLayoutAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    const lua::Table internal (requireLuaModule (state, "tolvin.ui.layout").get ("__internal"));
    // The function captures this, so the addon must live as long as scripts can call it.
    internal.set ("getSingleLineTextSize", lua::Function { [this] (const lua::Object& options)
                                                           {
                                                               const auto size = measure (Options::read (options));
                                                               return std::tuple { size.width, size.height };
                                                           } });
}

TextLayoutAddon::Size TextLayoutAddon::measure (const Options& options) const
{
    // Returns before a font is asked for.
    if (options.text.isEmpty())
        return {};
    const auto font = fontProvider (options.fontName, options.font);
    const auto& arrangement = cache.getArrangement (options.text, font, unlimitedWidth);
    // White space counts here, so trailing spaces widen the result. The height is the font's,
    // whatever the glyphs: "a" and "Ag" come out equally high.
    return { roundUp (arrangement.getBoundingBox (0, -1, true).getWidth()), roundUp (font.getHeight()) };
}
} // namespace tolvin
