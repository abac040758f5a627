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
    /** Compared field by field, the numbers as floats with ==. */
    struct Key
    {
        juce::String text;
        juce::String typefaceName;
        float height;
        float horizontalScale;
        float extraKerning;
        int styleFlags;

        bool operator== (const Key&) const = default;
    };

    struct KeyHash
    {
        std::size_t operator() (const Key& key) const noexcept;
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

    static Key makeKey (const juce::String& text, const juce::Font& font);
    static juce::GlyphArrangement& choose (Entry& entry, const juce::String& text, const juce::Font& font,
                                           float maxWidth);

    Clock now;
    juce::GlyphArrangement emptyArrangement;
    std::unordered_map<Key, Entry, KeyHash> entries;

    JUCE_DECLARE_NON_COPYABLE (GlyphArrangementCache)
};
} // namespace tolvin
