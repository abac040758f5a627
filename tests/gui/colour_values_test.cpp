/*
 * Feeds numbers and other values to parseColour and compares both the resulting ARGB value and the
 * warnings logged on the way, then checks the number that colourToVar writes back. An empty list
 * of warnings means that the conversion has to stay silent.
 */
#include "gui/colour_values.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The path is handed over as a function; its text turns up in the expected warnings.
const auto path = [] { return juce::String ("view.backgroundColor"); };

std::string formatError (const std::string& got)
{
    return test::formatErrorText ("view.backgroundColor", got, "a hex number");
}

TEST (ColourValues, NumbersGiveTheLow32BitsAndEverythingElseTransparentBlack)
{
    // 0x1ff000000 loses its ninth hex digit and gives 0xff000000. 255.9 is cut to 255, and -1.5 to
    // -1, whose low 32 bits are 0xffffffff. Text is refused even if it spells a hex number.
    const struct
    {
        const char* name;
        juce::var input;
        juce::uint32 argb;
        std::vector<std::string> log;
    } cases[] = {
        { "large int64", test::int64Var (0xff00ff00), 0xff00ff00, {} },
        { "small int", 0x7f102030, 0x7f102030, {} },
        { "negative int", -1, 0xffffffff, {} },
        { "wider than 32 bits", test::int64Var (0x1ff000000), 0xff000000, {} },
        { "fraction truncated, not rounded", 255.9, 0x000000ff, {} },
        { "negative fraction truncated toward zero", -1.5, 0xffffffff, {} },
        { "text", "0xff000000", 0, { formatError ("String") } },
        { "boolean", true, 0, { formatError ("Bool") } },
        { "table", test::luaTable ({ 1 }), 0, { formatError ("Object") } },
        { "void", {}, 0, { formatError ("Void") } },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 0, { formatError ("nan") } },
        { "infinity", std::numeric_limits<double>::infinity(), 0, { formatError ("inf") } },
        { "beyond 64 bits", 1e300, 0, { formatError ("1e+300") } },
    };

    for (const auto& c : cases)
    {
        // A new capture for each case keeps earlier warnings out of the comparison.
        test::LogCapture log (getLuaLogger());
        EXPECT_EQ (parseColour (c.input, path).getARGB(), c.argb) << c.name;
        EXPECT_EQ (test::warningTexts (log), c.log) << c.name;
    }
}

TEST (ColourValues, CanonicalFormIsTheArgbNumber)
{
    const auto written = colourToVar (juce::Colour (0xff00ff00));
    // 0xff00ff00 is 4278255360, above the int limit of 2147483647, so a 32-bit var would turn it
    // negative.
    EXPECT_TRUE (written.isInt64());
    EXPECT_EQ (static_cast<juce::int64> (written), 0xff00ff00);
    EXPECT_EQ (static_cast<juce::int64> (colourToVar (juce::Colour())), 0);
}
} // namespace
