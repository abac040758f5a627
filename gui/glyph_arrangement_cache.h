#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace tolvin
{
/** Single lines of text laid out once per text and font and reused: the
    full line, and versions shortened with an ellipsis to fit a width. An
    entry not asked for during 10 seconds is dropped by a tick every 2
    seconds. One instance is shared by counted holders; everything runs on
    the message thread. */
class GlyphArrangementCache final : public juce::Timer
{
public:
    /** Milliseconds since the epoch. */
    using Clock = std::function<juce::int64()>;

    /** Shortened versions kept per entry; a new one beyond them drops the oldest. */
    static constexpr std::size_t maxCurtailedVersions = 8;

    /** An instance of its own, whose ages are read from the clock (the
        system time unless given); its ticks start at once. Users share
        getInstance; tests and benchmarks make their own. */
    explicit GlyphArrangementCache (Clock clock = {});
    ~GlyphArrangementCache() override;

    /** The shared instance, created for the first holder; every call counts
        one more holder, which gives its share back with release. */
    static GlyphArrangementCache& getInstance();

    /** One holder fewer; the last one deletes the shared instance. */
    static void release();

    /** The text on one line in the font, shortened with an ellipsis when it
        is wider than maxWidth, starting at x 0 on the baseline y 0. Callers
        may justify it in place; it stays valid until the next call or tick.
        An empty text gives an empty arrangement and stores nothing. */
    juce::GlyphArrangement& getArrangement (const juce::String& text, const juce::Font& font, float maxWidth);

    /** Drops every entry not asked for during the last 10 seconds. */
    void timerCallback() override;

    /** Texts and fonts held. */
    std::size_t getNumEntries() const noexcept { return entries.size(); }

private:
    /** What a key takes from the font. */
    struct FontFields
    {
        juce::String typefaceName;
        float height = 0.0f;
        float horizontalScale = 0.0f;
        float extraKerning = 0.0f;
        int styleFlags = 0;
        /** Of the fields above, made once per font. */
        std::size_t hash = 0;
    };

    /** A key's fields, borrowed, so that a lookup copies no string. Compared
        field by field, the numbers as floats with == and the texts by their bytes. */
    struct KeyView
    {
        const juce::String& text;
        const FontFields& font;
    };

    struct Key
    {
        juce::String text;
        FontFields font;

        operator KeyView() const noexcept { return { text, font }; } // NOLINT: implicit on purpose
    };

    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator() (KeyView key) const noexcept;
    };

    struct KeyEqual
    {
        using is_transparent = void;
        bool operator() (KeyView a, KeyView b) const noexcept;
    };

    struct Curtailed
    {
        juce::GlyphArrangement arrangement;
        float width;
    };

    struct Entry
    {
        juce::int64 lastUsed;
        juce::GlyphArrangement full;
        float fullWidth;
        /** Oldest first. */
        std::vector<Curtailed> curtailed;
    };

    static FontFields readFontFields (const juce::Font& font);
    const FontFields& getFontFields (const juce::Font& font);
    static juce::GlyphArrangement& choose (Entry& entry, const juce::String& text, const juce::Font& font,
                                           float maxWidth);

    Clock now;
    // The font last asked for and its fields: JUCE finds a font's style flags
    // by searching its style name, which takes longer than the whole lookup.
    juce::Font lastFont;
    FontFields lastFontFields;
    juce::GlyphArrangement emptyArrangement;
    std::unordered_map<Key, Entry, KeyHash, KeyEqual> entries;

    JUCE_DECLARE_NON_COPYABLE (GlyphArrangementCache)
};
} // namespace tolvin
