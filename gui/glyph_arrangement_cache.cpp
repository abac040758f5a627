/*
 * Answers requests for a laid-out line from a hash map keyed by text and font, laying out glyphs
 * only on a miss or when no stored shortened version fits. A lookup goes through borrowed key
 * views, whose font half is remembered from the previous call, and then choose picks the full or a
 * shortened line. Each request stamps its entry with the clock's time, and the timer removes
 * entries by that stamp. Returned references point into the cache, so a later call or tick may
 * invalidate them.
 */
#include "gui/glyph_arrangement_cache.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>

namespace tolvin
{
namespace
{
    // With a tick every 2 seconds, an idle entry goes between 10 and about 12 seconds after its
    // last use.
    constexpr int tickIntervalMs = 2000;
    constexpr double maxIdleSeconds = 10.0;
    // Wide enough that no line is ever shortened.
    constexpr float unlimitedWidth = 1.0e10f;
    // A shortened version serves requests up to this many font heights wider than itself.
    constexpr float reuseSlackInHeights = 2.0f;

    // Message thread only.
    GlyphArrangementCache* sharedInstance = nullptr;
    // The shared instance exists while this is above 0.
    int numHolders = 0;

    /** The text's UTF-8 bytes: equal texts have equal bytes. */
    std::string_view bytesOf (const juce::String& text) noexcept
    {
        // The view borrows the string's buffer and must not outlive the text.
        return text.getCharPointer().getAddress();
    }

    /** Most lookups pass the very string the entry was made from. */
    bool isSameText (const juce::String& a, const juce::String& b) noexcept
    {
        // Copies of a juce::String share one buffer, so the pointer test often settles it without
        // reading the bytes.
        return a.getCharPointer() == b.getCharPointer() || bytesOf (a) == bytesOf (b);
    }

    /** +0 and -0 compare equal, so they must hash alike. */
    std::size_t hashOf (float value) noexcept
    {
        // The bit patterns of the two zeros differ; hashed as they are, equal keys could miss each
        // other in the map.
        return std::bit_cast<std::uint32_t> (value == 0.0f ? 0.0f : value);
    }

    void combine (std::size_t& seed, std::size_t hash) noexcept
    {
        // The shifted seed makes the result depend on the order in which hashes are combined.
        seed ^= hash + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    }

    /** The line laid out from x 0 on the baseline, and its width with trailing white space. */
    std::pair<juce::GlyphArrangement, float> layOut (const juce::String& text, const juce::Font& font, float maxWidth,
                                                     bool useEllipsis)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, maxWidth, useEllipsis);
        // The -1 takes in the glyphs to the end of the line. The width is that of the laid-out
        // result, not maxWidth.
        const auto width = arrangement.getBoundingBox (0, -1, true).getWidth();
        return { std::move (arrangement), width };
    }
} // namespace

// lastFont is declared before lastFontFields, so the fields are read from a constructed font and
// the pair agrees from the start.
GlyphArrangementCache::GlyphArrangementCache (Clock clock)
    : now (clock ? std::move (clock) : Clock (&juce::Time::currentTimeMillis)),
      lastFontFields (readFontFields (lastFont))
{
    startTimer (tickIntervalMs);
}

GlyphArrangementCache::~GlyphArrangementCache() = default;

GlyphArrangementCache& GlyphArrangementCache::getInstance()
{
    if (sharedInstance == nullptr)
        sharedInstance = new GlyphArrangementCache();
    ++numHolders;
    return *sharedInstance;
}

void GlyphArrangementCache::release()
{
    jassert (numHolders > 0);
    // Each getInstance needs exactly one release; references to the instance are dead after the
    // last.
    if (--numHolders == 0)
    {
        delete sharedInstance;
        sharedInstance = nullptr;
    }
}

bool GlyphArrangementCache::KeyEqual::operator() (KeyView a, KeyView b) const noexcept
{
    // The cheap number comparisons come first and the texts last. The stored hash is not compared,
    // since different fonts may share one.
    return a.font.height == b.font.height && a.font.horizontalScale == b.font.horizontalScale
           && a.font.extraKerning == b.font.extraKerning && a.font.styleFlags == b.font.styleFlags
           && isSameText (a.text, b.text) && isSameText (a.font.typefaceName, b.font.typefaceName);
}

std::size_t GlyphArrangementCache::KeyHash::operator() (KeyView key) const noexcept
{
    auto seed = std::hash<std::string_view> {}(bytesOf (key.text));
    // The font's hash is ready made, so a lookup hashes only the text.
    combine (seed, key.font.hash);
    return seed;
}

GlyphArrangementCache::FontFields GlyphArrangementCache::readFontFields (const juce::Font& font)
{
    // The initialisers follow the declaration order of FontFields; the hash is filled in below
    // from these same fields, so that equal keys hash alike.
    FontFields fields { font.getTypefaceName(), font.getHeight(), font.getHorizontalScale(),
                        font.getExtraKerningFactor(), font.getStyleFlags() };
    auto seed = std::hash<std::string_view> {}(bytesOf (fields.typefaceName));
    for (const auto number : { fields.height, fields.horizontalScale, fields.extraKerning })
        combine (seed, hashOf (number));
    combine (seed, static_cast<std::size_t> (fields.styleFlags));
    fields.hash = seed;
    return fields;
}

const GlyphArrangementCache::FontFields& GlyphArrangementCache::getFontFields (const juce::Font& font)
{
    // Fonts that compare equal agree in every field of the key.
    if (font != lastFont)
    {
        // Font and fields change together. The returned reference is overwritten when another font
        // is asked for.
        lastFont = font;
        lastFontFields = readFontFields (font);
    }
    return lastFontFields;
}

juce::GlyphArrangement& GlyphArrangementCache::getArrangement (const juce::String& text, const juce::Font& font,
                                                               float maxWidth)
{
    if (text.isEmpty())
        return emptyArrangement;

    const auto& fontFields = getFontFields (font);
    const auto time = now();

    if (const auto found = entries.find (KeyView { text, fontFields }); found != entries.end())
    {
        found->second.lastUsed = time;
        return choose (found->second, text, font, maxWidth);
    }

    // The full line is laid out even when it is too wide, because its width decides later
    // requests.
    auto [full, fullWidth] = layOut (text, font, unlimitedWidth, false);
    Entry entry { time, std::move (full), fullWidth, {} };
    if (fullWidth > maxWidth)
    {
        // Made ahead for choose, which still lays out another if this one does not suit the width.
        auto [curtailed, width] = layOut (text, font, maxWidth, true);
        entry.curtailed.push_back ({ std::move (curtailed), width });
    }
    // The key copies the borrowed text and fields, so the entry does not depend on the caller's
    // strings.
    auto& inserted = entries.emplace (Key { text, fontFields }, std::move (entry)).first->second;
    return choose (inserted, text, font, maxWidth);
}

juce::GlyphArrangement& GlyphArrangementCache::choose (Entry& entry, const juce::String& text, const juce::Font& font,
                                                       float maxWidth)
{
    if (maxWidth >= entry.fullWidth)
        return entry.full;

    // At font height 10 the slack is 20: a version 90 wide serves widths from 90 to just under
    // 110. At 89 it would not fit, and from 110 on more text may be shown.
    const auto slack = reuseSlackInHeights * font.getHeight();
    for (auto& version : entry.curtailed)
    {
        const auto spare = maxWidth - version.width;
        if (spare >= 0.0f && spare < slack)
            return version.arrangement;
    }

    // Erasing before appending keeps the count within the limit.
    if (entry.curtailed.size() >= maxCurtailedVersions)
        entry.curtailed.erase (entry.curtailed.begin());
    auto [curtailed, width] = layOut (text, font, maxWidth, true);
    return entry.curtailed.emplace_back (Curtailed { std::move (curtailed), width }).arrangement;
}

void GlyphArrangementCache::timerCallback()
{
    const auto time = now();
    // An age of 9999 ms stays and 10000 ms goes, together with the entry's shortened versions.
    std::erase_if (entries, [time] (const auto& item)
                   { return static_cast<double> (time - item.second.lastUsed) * 0.001 >= maxIdleSeconds; });
}
} // namespace tolvin
