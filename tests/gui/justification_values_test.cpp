/*
 * Checks that justification names and JUCE flags convert both ways, and that a wrong value warns
 * and falls back to left. Flags without a name are written as void, so not every Justification
 * survives being written.
 */
#include "gui/justification_values.h"
#include "tests/gui/lua_warnings.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

const auto path = [] { return juce::String ("view.label.justify"); };

TEST (JustificationValues, NamesReadAndWriteTheirFlags)
{
    // The numbers are sums of JUCE's flags: left 1, right 2, horizontally centred 4, top 8, bottom
    // 16, vertically centred 32. So center is 4 + 32 = 36 and topRight is 8 + 2 = 10, while plain
    // left and right carry no vertical flag.
    const struct
    {
        const char* name;
        int flags;
    } cases[] = {
        { "left", 1 },         { "right", 2 },      { "center", 36 },       { "centerLeft", 33 },
        { "centerRight", 34 }, { "centerTop", 12 }, { "centerBottom", 20 }, { "bottomLeft", 17 },
        { "bottomRight", 18 }, { "topLeft", 9 },    { "topRight", 10 },
    };

    // One capture spans the loop, as no valid name may log anything.
    test::LogCapture log (getLuaLogger());
    for (const auto& c : cases)
    {
        EXPECT_EQ (parseJustification (c.name, path).getFlags(), c.flags) << c.name;
        EXPECT_EQ (justificationToVar (c.flags), juce::var (c.name)) << c.name;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST (JustificationValues, WrongValuesAreReportedAndGiveLeft)
{
    // Names are case-sensitive, and an unknown name lists the choices, whereas a value of another
    // type is only told that a String is expected.
    const std::string names = "'left', 'right', 'center'\n  or ('top' / 'bottom') .. ('Left' / 'Right')\n  or 'center' "
                              ".. ('Left' / 'Right' / 'Top' / 'Bottom')";
    const struct
    {
        juce::var input;
        std::string log;
    } cases[] = {
        { "Center", "Format error in property assignment:\nview.label.justify\nGot: 'Center'. Expected: " + names },
        { "", "Format error in property assignment:\nview.label.justify\nGot: ''. Expected: " + names },
        { 36, "Format error in property assignment:\nview.label.justify\nGot: 'Number'. Expected: a String" },
    };

    for (const auto& c : cases)
    {
        test::LogCapture log (getLuaLogger());
        EXPECT_EQ (parseJustification (c.input, path).getFlags(), juce::Justification::left);
        EXPECT_EQ (test::warningTexts (log), std::vector { c.log });
    }
}

// Horizontal centring alone is 4, which no name in the table above stands for.
TEST (JustificationValues, UnnamedFlagsWriteVoid)
{
    EXPECT_TRUE (justificationToVar (juce::Justification::horizontallyCentred).isVoid());
    EXPECT_TRUE (justificationToVar (0).isVoid());
}
} // namespace
