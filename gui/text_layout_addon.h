#pragma once

#include "foundation/font_cache.h"
#include "gui/glyph_arrangement_cache.h"
#include "scripting/lua_addon.h"

#include <functional>

namespace tolvin
{
/** Gives scripts getSingleLineTextSize in the table __internal of
    "tolvin.ui.layout": the size of a line of text as the GUI lays it out, through
    the shared glyph arrangement cache, of which it holds a share for its whole
    life. Message thread only. */
class TextLayoutAddon : public LuaAddon
{
public:
    /** The font of a name (empty for the default font) with the options: no
        typeface, the size as height, the tracking as horizontal scale, the extra
        kerning and the underline flag. */
    using FontProvider = std::function<juce::Font (const juce::String& name, const FontRequest& options)>;

    /** What getSingleLineTextSize reads of its table, with its defaults. */
    struct Options
    {
        juce::String text;
        juce::String fontName;
        FontRequest font { nullptr, 12.0f, 1.0f, 0.0f, false };

        /** The fields of a table ("value", "font", "fontSize", "tracking",
            "extraKerning", "underline"); one of another type, or anything but a
            table, leaves the default. */
        static Options read (const lua::Object& table);
    };

    /** The size in whole pixels, each rounded up. */
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    /** Takes a share of the shared glyph arrangement cache. */
    explicit TextLayoutAddon (FontProvider provider);
    /** Gives the share back. */
    ~TextLayoutAddon() override;

    /** Sets getSingleLineTextSize afresh; "__internal" must be a table of the module. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;

    /** The width of the whole line, trailing white space included, and the font's
        height; an empty text gives 0 by 0 without asking for a font. */
    Size measure (const Options& options) const;

private:
    FontProvider fontProvider;
    GlyphArrangementCache& cache;

    JUCE_DECLARE_NON_COPYABLE (TextLayoutAddon)
};
} // namespace tolvin
