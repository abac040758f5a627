/*
 * Checks the size Lua gets for one line of text and the font requests that lead to it. Tests hand
 * a Lua options table, as source text, to measure(), which calls the add-on's function in a
 * prepared state; the add-on asks the fixture's provider, which notes the request and answers with
 * DejaVu Sans, so widths can be worked out from known advances. The last test counts entries of
 * the shared glyph arrangement cache, where each getInstance() needs its release().
 */
#include "foundation/font_cache.h"
#include "gui/glyph_arrangement_cache.h"
#include "gui/text_layout_addon.h"
#include "scripting/lua_code.h"
#include "tests/support/dejavu_sans.h"
#include "tests/support/scripting/lua_test_state.h"
#include "tests/support/scripting/project_modules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace tolvin;

/** The add-on's function in a state prepared like the project's, over a provider
    that makes DejaVu Sans fonts the way the project's font cache does and records
    what it was asked for. */
class TextLayoutAddonTest : public ::testing::Test
{
protected:
    // One call of the provider, copied as it came in.
    struct Asked
    {
        juce::String name;
        FontRequest options;
    };

    TextLayoutAddonTest()
    {
        // The members are complete by now, so the add-on already has its provider. It gets the
        // state last, before measure() runs a chunk that requires 'tolvin.ui.layout'.
        LuaCode::registerPrint (lua.state);
        LuaCode::initialiseState (lua.state, modules.source);
        addon.beforeUserScriptRuns (*lua.state, {});
    }

    /** The two results of getSingleLineTextSize for Lua options, each checked to be an integer. */
    std::optional<TextLayoutAddon::Size> measure (const std::string& options) const
    {
        // The subtype is checked in Lua, since a float such as 27.0 would look like an integer
        // once converted to int. The chunk then returns nil, which is no table and becomes
        // nullopt.
        const auto size =
            lua.eval ("local w, h = require ('tolvin.ui.layout').getSingleLineTextSize (" + options
                      + ")\n"
                        "if math.type (w) ~= 'integer' or math.type (h) ~= 'integer' then return nil end\n"
                        "return { w, h }");
        if (size.type() != lua::Type::table)
            return std::nullopt;
        const lua::Table pair (size);
        return TextLayoutAddon::Size { pair.rawGet (1).as<int>(), pair.rawGet (2).as<int>() };
    }

    test::ProjectModules modules;
    test::LuaTestState lua;
    juce::Typeface::Ptr dejaVu = test::loadDejaVuSans();
    std::vector<Asked> asked;
    // Declared last because the provider uses dejaVu and asked through this: they are built before
    // the add-on and destroyed after it.
    TextLayoutAddon addon { [this] (const juce::String& name, const FontRequest& options)
                            {
                                // Recorded before the typeface goes in, so a test can see that the
                                // add-on left it null. The name does not choose the font: every
                                // name gets DejaVu Sans.
                                asked.push_back ({ name, options });
                                auto request = options;
                                request.typeface = dejaVu;
                                return *FontCache::load (request);
                            } };
};

struct SizeCase
{
    const char* options;
    int width, height;
};

void PrintTo (const SizeCase& size, std::ostream* out)
{
    *out << size.options;
}

class TextLayoutSizes : public TextLayoutAddonTest, public ::testing::WithParamInterface<SizeCase>
{
};

// DejaVu Sans advances one pixel of font height 2384 units wide per 2048 units of
// its em: "Hello" is 5191 units wide, "Hello " 5842, "Wide text" 9883.
TEST_P (TextLayoutSizes, TheLinesWidthAndTheFontsHeightAreRoundedUp)
{
    const auto& expected = GetParam();
    const auto size = measure (expected.options);
    ASSERT_TRUE (size.has_value()) << "two integers";
    EXPECT_EQ (size->width, expected.width);
    EXPECT_EQ (size->height, expected.height);
}

// Widths are units * height / 2384: size 12.5 gives 27.2, so 28; tracking 2 doubles 26.13 to
// 52.26, so 53; five glyphs with 1.2 more each give 32.13, so 33. Options of the wrong type fall
// back to their defaults, even the string '20', while a NaN size, a value that is no string or a
// missing table gives 0 by 0.
INSTANTIATE_TEST_SUITE_P (
    Options, TextLayoutSizes,
    ::testing::Values (SizeCase { "{ value = 'Hello' }", 27, 12 },  // 26.13 at the default size 12
                       SizeCase { "{ value = 'Hello ' }", 30, 12 }, // 29.41: the trailing space counts
                       SizeCase { "{ value = 'Hello', fontSize = 12.5 }", 28, 13 },
                       SizeCase { "{ value = 'Hello', fontSize = 20 }", 44, 20 },
                       SizeCase { "{ value = 'Wide text', fontSize = 10 }", 42, 10 },
                       SizeCase { "{ value = 'Hello', tracking = 2 }", 53, 12 },
                       SizeCase { "{ value = 'Hello', extraKerning = 0.1 }", 33, 12 }, // 1.2 more per glyph
                       SizeCase { "{ value = 'Hello', underline = true }", 27, 12 },
                       SizeCase { "{ value = 'Hello', fontSize = '20', tracking = true, extraKerning = {},"
                                  " underline = 1, font = 3 }",
                                  27, 12 },
                       SizeCase { "{ value = 'Hello', fontSize = 0 / 0 }", 0, 0 }, SizeCase { "{ value = '' }", 0, 0 },
                       SizeCase { "{}", 0, 0 }, SizeCase { "{ value = 5 }", 0, 0 }, SizeCase { "'Hello'", 0, 0 },
                       SizeCase { "", 0, 0 }));

TEST_F (TextLayoutAddonTest, TheProviderIsAskedForTheNamedFontWithTheOptionsAndNoTypeface)
{
    measure ("{ value = 'x', font = 'Fonts/Title.ttf', fontSize = 14, tracking = 1.5, extraKerning = 0.25,"
             " underline = true }");
    // With just a text, the request must carry the defaults and nothing left over from the first
    // call.
    measure ("{ value = 'x' }");
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[0].name, "Fonts/Title.ttf");
    EXPECT_EQ (asked[0].options.typeface, nullptr);
    EXPECT_FLOAT_EQ (asked[0].options.height, 14.0f);
    EXPECT_FLOAT_EQ (asked[0].options.horizontalScale, 1.5f);
    EXPECT_FLOAT_EQ (asked[0].options.extraKerning, 0.25f);
    EXPECT_TRUE (asked[0].options.underline);

    EXPECT_EQ (asked[1].name, "");
    EXPECT_FLOAT_EQ (asked[1].options.height, 12.0f);
    EXPECT_FLOAT_EQ (asked[1].options.horizontalScale, 1.0f);
    EXPECT_FLOAT_EQ (asked[1].options.extraKerning, 0.0f);
    EXPECT_FALSE (asked[1].options.underline);
}

TEST_F (TextLayoutAddonTest, AnEmptyOrAbsentTextAsksForNoFont)
{
    measure ("{ value = '', font = 'Fonts/Title.ttf' }");
    measure ("{ fontSize = 30 }");
    EXPECT_TRUE (asked.empty());
}

TEST_F (TextLayoutAddonTest, ItMeasuresThroughTheSharedCacheAndHoldsItsShareUntilItGoes)
{
    auto& shared = GlyphArrangementCache::getInstance();
    // Counted first, so the test does not depend on the cache being empty; the text measured next
    // must be one not cached yet.
    const auto before = shared.getNumEntries();
    measure ("{ value = 'A line held by the shared cache' }");
    EXPECT_EQ (shared.getNumEntries(), before + 1);
    GlyphArrangementCache::release();

    {
        const TextLayoutAddon second { [this] (const juce::String&, const FontRequest&)
                                       { return juce::Font (dejaVu); } };
        EXPECT_EQ (&GlyphArrangementCache::getInstance(), &shared) << "one instance for every holder";
        GlyphArrangementCache::release();
    }
    // Neither the test nor the second add-on has a hold any more, so the entry is still there
    // through the fixture's add-on alone.
    EXPECT_EQ (GlyphArrangementCache::getInstance().getNumEntries(), before + 1)
        << "the fixture's add-on still holds it";
    GlyphArrangementCache::release();
}
} // namespace
