/*
 * Checks a cache that lays out a line of text for a font and a maximum width and hands the same
 * arrangement out again. An entry belongs to one text and font and holds the full line together
 * with several shortened versions that end in dots. The tests recognise reuse by moving the glyphs
 * of an arrangement far to the right: if a later request returns moved glyphs, it got the stored
 * object. Time comes from a variable and the timer callback is called by hand, so expiry is tested
 * without waiting. The last test covers the shared instance, whose holders must pair each
 * getInstance with a release.
 */
#include "gui/glyph_arrangement_cache.h"
#include "tests/support/dejavu_sans.h"

#include <gtest/gtest.h>

namespace
{
using tolvin::GlyphArrangementCache;
namespace test = tolvin::test;

// Far wider than any line used here, so nothing is shortened.
constexpr float unlimited = 1.0e10f;
constexpr auto longText = "The quick brown fox jumps over the lazy dog and runs far beyond the edge of the field";

/** DejaVu Sans at 14 pixels. */
juce::Font testFont()
{
    // The height of 14 sets the reuse range in the tests below: two font heights are 28 pixels.
    return juce::Font (test::loadDejaVuSans()).withHeight (14.0f);
}

/** A laid-out arrangement the cache hands out again keeps what callers did
    to it; moving its glyphs far right marks it. */
void mark (juce::GlyphArrangement& arrangement)
{
    // A count of -1 means all glyphs from the first to the last. The vertical shift is 0, so the
    // baseline stays.
    arrangement.moveRangeOfGlyphs (0, -1, 1000.0f, 0.0f);
}

bool isMarked (juce::GlyphArrangement& arrangement)
{
    // The count is tested first because an empty arrangement has no glyph 0. A fresh line starts
    // near 0, far below the limit of 1000.
    return arrangement.getNumGlyphs() > 0 && arrangement.getGlyph (0).getLeft() >= 1000.0f;
}

float widthOf (const juce::GlyphArrangement& arrangement)
{
    // The whole line is measured, and the last argument includes its spaces.
    return arrangement.getBoundingBox (0, -1, true).getWidth();
}

// Looks for three separate full stops at the end, not for the single ellipsis character. Lines of
// fewer than three glyphs cannot qualify and would give a negative start index.
bool endsInEllipsis (juce::GlyphArrangement& arrangement)
{
    const auto n = arrangement.getNumGlyphs();
    if (n < 3)
        return false;
    for (int i = n - 3; i < n; ++i)
        if (arrangement.getGlyph (i).getCharacter() != '.')
            return false;
    return true;
}

/** A cache of its own on a clock the test sets. */
struct GlyphArrangementCacheTest : testing::Test
{
    // Milliseconds. It is declared before the cache, whose clock function reads it through this
    // fixture at each call.
    juce::int64 now = 1'000'000;
    GlyphArrangementCache cache { [this] { return now; } };
    juce::Font font = testFont();
};

TEST_F (GlyphArrangementCacheTest, AnEmptyTextGivesTheEmptyArrangementAndStoresNothing)
{
    // A default string and "" are asked for at different widths, yet both must give the same
    // object.
    auto& empty = cache.getArrangement ({}, font, 100.0f);
    EXPECT_EQ (empty.getNumGlyphs(), 0);
    EXPECT_EQ (&cache.getArrangement ("", font, unlimited), &empty);
    EXPECT_EQ (cache.getNumEntries(), 0u);
}

TEST_F (GlyphArrangementCacheTest, AnUnlimitedWidthGivesTheFullLine)
{
    const juce::String text (longText);
    // A shortened version first, so that the full line is not simply the first one made.
    EXPECT_TRUE (endsInEllipsis (cache.getArrangement (text, font, 100.0f)));

    // The shortened line already stored for this text must not be taken for the full one.
    auto& full = cache.getArrangement (text, font, unlimited);
    // One glyph for each character, spaces included, means that nothing was cut.
    EXPECT_EQ (full.getNumGlyphs(), text.length());
    EXPECT_FALSE (endsInEllipsis (full));
    EXPECT_FLOAT_EQ (full.getGlyph (0).getLeft(), 0.0f);
    EXPECT_FLOAT_EQ (full.getGlyph (0).getBaselineY(), 0.0f);

    // Any width as wide as the line is served by the same full line.
    const auto fullWidth = widthOf (full);
    mark (full);
    EXPECT_TRUE (isMarked (cache.getArrangement (text, font, fullWidth)));
    // The full line and the shortened one are versions within a single entry, because text and
    // font are the same.
    EXPECT_EQ (cache.getNumEntries(), 1u);
}

TEST_F (GlyphArrangementCacheTest, ANarrowWidthGivesAShortenedLineThatIsKept)
{
    const juce::String text (longText);
    // The widths lie further apart than the reuse range of 28 pixels. A line made for 40 serves
    // requests below 68 at most, so 100 needs a new one.
    for (const auto maxWidth : { 40.0f, 100.0f, 250.0f })
    {
        auto& shortened = cache.getArrangement (text, font, maxWidth);
        EXPECT_TRUE (endsInEllipsis (shortened)) << maxWidth;
        EXPECT_LT (shortened.getNumGlyphs(), text.length()) << maxWidth;
        EXPECT_LE (widthOf (shortened), maxWidth) << maxWidth;

        // Marking comes after the measurements, so that the checks above see the line as the cache
        // made it.
        mark (shortened);
        EXPECT_TRUE (isMarked (cache.getArrangement (text, font, maxWidth))) << maxWidth;
    }
    EXPECT_EQ (cache.getNumEntries(), 1u);
}

TEST_F (GlyphArrangementCacheTest, AShortenedLineServesWidthsUpToTwoFontHeightsWider)
{
    const juce::String text (longText);
    auto& shortened = cache.getArrangement (text, font, 100.0f);
    // Reuse is counted from the real width of the shortened line, which may be less than the 100
    // asked for.
    const auto width = widthOf (shortened);
    mark (shortened);

    // A line of width w serves requests from w up to, but not including, w + 28. The four checks
    // test both ends: w and w + 27.5 reuse it, while w + 28 and w - 0.5 do not.
    const auto twoHeights = 2.0f * font.getHeight();
    EXPECT_TRUE (isMarked (cache.getArrangement (text, font, width)));
    EXPECT_TRUE (isMarked (cache.getArrangement (text, font, width + twoHeights - 0.5f)));
    // At this width a longer line might fit, so the cache makes a new version instead of leaving
    // that room empty.
    EXPECT_FALSE (isMarked (cache.getArrangement (text, font, width + twoHeights)));
    EXPECT_FALSE (isMarked (cache.getArrangement (text, font, width - 0.5f)));
}

TEST_F (GlyphArrangementCacheTest, AtMostEightShortenedVersionsAreKeptTheOldestGoesFirst)
{
    // The nine widths below are one more than the limit, so a change of the constant must stop the
    // build here.
    static_assert (GlyphArrangementCache::maxCurtailedVersions == 8);
    const juce::String text (longText);
    // Each width is more than two font heights from the others, so each needs a version of its own.
    std::vector<float> widths;
    // Gives 40, 80 and so on up to 360. The steps of 40 are larger than the 28 pixels one version
    // can cover.
    for (int i = 0; i < 9; ++i)
        widths.push_back (40.0f + 40.0f * static_cast<float> (i));

    for (const auto width : widths)
        mark (cache.getArrangement (text, font, width));

    // The eight that should remain are checked first. Asking for the dropped width makes a new
    // version, which would in turn push out another one.
    for (std::size_t i = 1; i < widths.size(); ++i)
        EXPECT_TRUE (isMarked (cache.getArrangement (text, font, widths[i]))) << widths[i];
    EXPECT_FALSE (isMarked (cache.getArrangement (text, font, widths[0])));
}

TEST_F (GlyphArrangementCacheTest, EveryFontAttributeAndTheTextsCaseMakeAnEntryOfTheirOwn)
{
    // Negative zero compares equal to zero but has other bits, so a key compared byte by byte
    // would wrongly split that case. Text is compared with its case, so "hello" does not share
    // with "Hello".
    const struct
    {
        const char* name;
        juce::String text;
        juce::Font font;
        bool ownEntry;
    } cases[] = {
        { "a copy of the font", "Hello", testFont(), false },
        { "kerning of -0", "Hello", testFont().withExtraKerningFactor (-0.0f), false },
        { "other case", "hello", testFont(), true },
        { "bold", "Hello", testFont().boldened(), true },
        { "italic", "Hello", testFont().italicised(), true },
        { "underlined", "Hello", testFont().withStyle (juce::Font::underlined), true },
        { "height", "Hello", testFont().withHeight (15.0f), true },
        { "horizontal scale", "Hello", testFont().withHorizontalScale (1.5f), true },
        { "kerning", "Hello", testFont().withExtraKerningFactor (0.1f), true },
        { "typeface", "Hello", juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, 0), true },
    };

    for (const auto& c : cases)
    {
        // A new cache for each case, so the count is 1 when the entry is shared and 2 when it is
        // not.
        GlyphArrangementCache own { [this] { return now; } };
        mark (own.getArrangement ("Hello", font, unlimited));
        auto& other = own.getArrangement (c.text, c.font, unlimited);
        EXPECT_EQ (own.getNumEntries(), c.ownEntry ? 2u : 1u) << c.name;
        // A shared entry returns the marked line and a separate one a fresh line, which confirms
        // what the count says.
        EXPECT_EQ (isMarked (other), ! c.ownEntry) << c.name;
    }
}

TEST_F (GlyphArrangementCacheTest, AnEntryAskedForWithinTenSecondsStaysAndGoesAtTheFirstTickAfter)
{
    mark (cache.getArrangement (longText, font, 100.0f));
    // One millisecond short of the limit. The callback is called directly, so no message loop is
    // needed.
    now += 9'999;
    cache.timerCallback();
    ASSERT_EQ (cache.getNumEntries(), 1u);

    // Asking for the full line keeps the entry's shortened versions too.
    cache.getArrangement (longText, font, unlimited);
    // This is 19,998 ms after the first request but 9,999 after the latest, so the entry stays
    // because each request renews its time.
    now += 9'999;
    cache.timerCallback();
    ASSERT_EQ (cache.getNumEntries(), 1u);
    EXPECT_TRUE (isMarked (cache.getArrangement (longText, font, 100.0f)));

    // The request just above renewed the time once more, so exactly 10,000 ms have passed, and
    // that is already enough to remove the entry.
    now += 10'000;
    cache.timerCallback();
    EXPECT_EQ (cache.getNumEntries(), 0u);
    EXPECT_FALSE (isMarked (cache.getArrangement (longText, font, 100.0f)));
}

TEST_F (GlyphArrangementCacheTest, AClockSetBackKeepsEntriesUntilTenSecondsPastTheirStamp)
{
    const auto stamp = now;
    cache.getArrangement ("Hello", font, unlimited);

    // An hour back makes the entry's age negative, which counts as young. The tick must not renew
    // the stamp either, or the entry would outlast the removal checked at the end.
    now = stamp - 3'600'000;
    cache.timerCallback();
    EXPECT_EQ (cache.getNumEntries(), 1u);

    now = stamp + 9'999;
    cache.timerCallback();
    EXPECT_EQ (cache.getNumEntries(), 1u);

    now = stamp + 10'000;
    cache.timerCallback();
    EXPECT_EQ (cache.getNumEntries(), 0u);
}

TEST_F (GlyphArrangementCacheTest, AClockSetForwardByMoreThanTenSecondsEmptiesTheCache)
{
    cache.getArrangement ("Hello", font, unlimited);
    now += 5'000;
    cache.getArrangement ("World", font, unlimited);

    // The ages are now 15,001 and 10,001 ms, so a single tick removes both entries.
    now += 10'001;
    cache.timerCallback();
    EXPECT_EQ (cache.getNumEntries(), 0u);
}

TEST (SharedGlyphArrangementCache, HoldersShareOneInstanceAndTheLastReleaseDeletesIt)
{
    // Each getInstance counts as one holder, so two releases are due before the instance goes.
    auto& first = GlyphArrangementCache::getInstance();
    auto& second = GlyphArrangementCache::getInstance();
    EXPECT_EQ (&first, &second);
    EXPECT_TRUE (first.isTimerRunning());
    EXPECT_EQ (first.getTimerInterval(), 2000);

    // Leaves an entry behind that shows below whether the instance survived.
    first.getArrangement ("Hello", testFont(), unlimited);
    GlyphArrangementCache::release();
    EXPECT_EQ (second.getNumEntries(), 1u);
    // After this second release both references above are dangling and must not be used.
    GlyphArrangementCache::release();

    auto& fresh = GlyphArrangementCache::getInstance();
    // The entry count tells a new instance from the old one, while an address could not, since the
    // memory may be used again.
    EXPECT_EQ (fresh.getNumEntries(), 0u);
    // Balances the last getInstance, so that no instance is left over for other tests in the same
    // process.
    GlyphArrangementCache::release();
}
} // namespace
