#include "gui/glyph_arrangement_cache.h"

#include <functional>

namespace tolvin
{
namespace
{
    constexpr int tickIntervalMs = 2000;
    constexpr double maxIdleSeconds = 10.0;
    // Wide enough that no line is ever shortened.
    constexpr float unlimitedWidth = 1.0e10f;
    // A shortened version serves requests up to this many font heights wider than itself.
    constexpr float reuseSlackInHeights = 2.0f;

    // Message thread only.
    GlyphArrangementCache* sharedInstance = nullptr;
    int numHolders = 0;

    /** +0 and -0 compare equal, so they must hash alike. */
    std::size_t hashOf (float value) noexcept
    {
        return std::hash<float> {}(value == 0.0f ? 0.0f : value);
    }

    void combine (std::size_t& seed, std::size_t hash) noexcept
    {
        seed ^= hash + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    }

    /** The line laid out from x 0 on the baseline, and its width with trailing white space. */
    std::pair<juce::GlyphArrangement, float> layOut (const juce::String& text, const juce::Font& font, float maxWidth,
                                                     bool useEllipsis)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, maxWidth, useEllipsis);
        const auto width = arrangement.getBoundingBox (0, -1, true).getWidth();
        return { std::move (arrangement), width };
    }
} // namespace

GlyphArrangementCache::GlyphArrangementCache (Clock clock)
    : now (clock ? std::move (clock) : Clock (&juce::Time::currentTimeMillis))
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
    if (--numHolders == 0)
    {
        delete sharedInstance;
        sharedInstance = nullptr;
    }
}

std::size_t GlyphArrangementCache::KeyHash::operator() (const Key& key) const noexcept
{
    auto seed = key.text.hash();
    combine (seed, key.typefaceName.hash());
    combine (seed, hashOf (key.height));
    combine (seed, hashOf (key.horizontalScale));
    combine (seed, hashOf (key.extraKerning));
    combine (seed, std::hash<int> {}(key.styleFlags));
    return seed;
}

GlyphArrangementCache::Key GlyphArrangementCache::makeKey (const juce::String& text, const juce::Font& font)
{
    return { text,
             font.getTypefaceName(),
             font.getHeight(),
             font.getHorizontalScale(),
             font.getExtraKerningFactor(),
             font.getStyleFlags() };
}

juce::GlyphArrangement& GlyphArrangementCache::getArrangement (const juce::String& text, const juce::Font& font,
                                                               float maxWidth)
{
    if (text.isEmpty())
        return emptyArrangement;

    auto key = makeKey (text, font);
    const auto time = now();

    if (const auto found = entries.find (key); found != entries.end())
    {
        found->second.lastUsed = time;
        return choose (found->second, text, font, maxWidth);
    }

    auto [full, fullWidth] = layOut (text, font, unlimitedWidth, false);
    Entry entry { time, std::move (full), fullWidth, {} };
    if (fullWidth > maxWidth)
    {
        auto [curtailed, width] = layOut (text, font, maxWidth, true);
        entry.curtailed.push_back ({ std::move (curtailed), width });
    }
    auto& inserted = entries.emplace (std::move (key), std::move (entry)).first->second;
    return choose (inserted, text, font, maxWidth);
}

juce::GlyphArrangement& GlyphArrangementCache::choose (Entry& entry, const juce::String& text, const juce::Font& font,
                                                       float maxWidth)
{
    if (maxWidth >= entry.fullWidth)
        return entry.full;

    const auto slack = reuseSlackInHeights * font.getHeight();
    for (auto& version : entry.curtailed)
    {
        const auto spare = maxWidth - version.width;
        if (spare >= 0.0f && spare < slack)
            return version.arrangement;
    }

    if (entry.curtailed.size() >= maxCurtailedVersions)
        entry.curtailed.erase (entry.curtailed.begin());
    auto [curtailed, width] = layOut (text, font, maxWidth, true);
    return entry.curtailed.emplace_back (Curtailed { std::move (curtailed), width }).arrangement;
}

void GlyphArrangementCache::timerCallback()
{
    const auto time = now();
    std::erase_if (entries, [time] (const auto& item)
                   { return static_cast<double> (time - item.second.lastUsed) * 0.001 >= maxIdleSeconds; });
}
} // namespace tolvin
