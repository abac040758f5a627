/*
 * Checks how a script value becomes a HitTestMode and how a mode is written back. Each parse case
 * compares the result together with the exact warnings, so a wrong value has to be reported and
 * still give a usable mode: custom when the value was no table, natural when it was one. Writing
 * back is tested apart from parsing because it is no full inverse: margins force the table form.
 */
#include "foundation/value_helpers.h"
#include "gui/hit_test_mode.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using test::luaTable;

const auto path = [] { return juce::String ("view.knob.hitTestMode"); };

// The path here must match the text the path callable returns, since the warning contains it.
std::string formatError (const std::string& got, const std::string& expected)
{
    return test::formatErrorText ("view.knob.hitTestMode", got, expected);
}

constexpr auto tableForm = R"({"natural", Number, Number})";

TEST (HitTestModeValues, NamesTablesAndTheirFallbacks)
{
    using M = HitTestMode;
    // Margins end up as whole numbers from 0 to 255: 2.9 is cut to 2 silently, while 300 gives 255
    // and -1 gives 0, each with a warning. A margin of the wrong type is reported but still
    // converted, so "7" gives 7; a wrong first element leaves both margins at 0. The NaN case
    // builds its text with valueToText, so no spelling of NaN is fixed here.
    const struct
    {
        const char* name;
        juce::var input;
        HitTestMode result;
        std::vector<std::string> log;
    } cases[] = {
        { "natural", "natural", { 0, 0, M::natural }, {} },
        { "custom", "custom", { 0, 0, M::custom }, {} },
        { "all", "all", { 0, 0, M::all }, {} },
        { "none", "none", { 0, 0, M::none }, {} },
        { "unknown name",
          "hand",
          { 0, 0, M::custom },
          { formatError ("hand", "'all', 'none', 'custom' or 'natural'") } },
        { "table with margins", luaTable ({ "natural", 3, 4 }), { 3, 4, M::natural }, {} },
        { "largest margins", luaTable ({ "natural", 255, 255 }), { 255, 255, M::natural }, {} },
        { "margins may be left out", luaTable ({ "natural" }), { 0, 0, M::natural }, {} },
        { "fractional margin truncated", luaTable ({ "natural", 2.9, 0 }), { 2, 0, M::natural }, {} },
        { "expandX too large",
          luaTable ({ "natural", 300, 1 }),
          { 255, 1, M::natural },
          { formatError ("300", "expandX must be between 0 and 255") } },
        { "expandY negative",
          luaTable ({ "natural", 1, -1 }),
          { 1, 0, M::natural },
          { formatError ("-1", "expandY must be between 0 and 255") } },
        { "margin as text still converts",
          luaTable ({ "natural", "7", 0 }),
          { 7, 0, M::natural },
          { formatError (R"({"natural", "7", 0})", tableForm) } },
        { "NaN margin reads as 0",
          luaTable ({ "natural", std::numeric_limits<double>::quiet_NaN(), 2 }),
          { 0, 2, M::natural },
          { formatError (
              valueToText (luaTable ({ "natural", std::numeric_limits<double>::quiet_NaN(), 2 })).toStdString(),
              tableForm) } },
        { "table without natural",
          luaTable ({ "custom", 1, 2 }),
          { 0, 0, M::natural },
          { formatError (R"({"custom", 1, 2})", tableForm) } },
        { "number", 2, { 0, 0, M::custom }, { formatError ("Number", "a String or a Table") } },
    };

    for (const auto& c : cases)
    {
        test::LogCapture log (getLuaLogger());
        EXPECT_EQ (parseHitTestMode (c.input, path), c.result) << c.name;
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;
    }
}

TEST (HitTestModeValues, WrittenBackAsNameOrTable)
{
    using M = HitTestMode;
    // A name is written only when both margins are 0, and the unnamed mode 7 becomes custom. With
    // a margin the table starts with natural whatever the mode, so { 0, 9, all } loses its all.
    const struct
    {
        HitTestMode mode;
        juce::var written;
    } cases[] = {
        { { 0, 0, M::natural }, "natural" },
        { { 0, 0, M::custom }, "custom" },
        { { 0, 0, M::all }, "all" },
        { { 0, 0, M::none }, "none" },
        { { 0, 0, 7 }, "custom" },
        { { 3, 0, M::natural }, luaTable ({ "natural", 3, 0 }) },
        { { 0, 9, M::all }, luaTable ({ "natural", 0, 9 }) },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (valuesEqual (hitTestModeToVar (c.mode), c.written)) << valueToText (hitTestModeToVar (c.mode));
}
} // namespace
