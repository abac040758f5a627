/*
 * Checks how the text of a view box is split into fields and how the first four become the x, y,
 * width and height of a rectangle. Missing or unreadable fields count as 0 silently, whereas a
 * number too large for a float also counts as 0 but logs a warning. The log capture lets the tests
 * tell these two cases apart.
 */
#include "gui/view_box.h"
#include "tests/gui/lua_warnings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace tolvin;

// Called for the property's path, which the warnings quote above the rejected field.
const auto path = [] { return juce::String ("view.icon.viewBox"); };

TEST (ViewBox, FieldsAreSeparatedByBlanksWithAtMostOneCommaOrSemicolon)
{
    // In "10,,20" the second comma ends an empty field, so y is 0 and 20 becomes the width. "3px"
    // reads as 3, and the fifth field, 99, is ignored.
    const struct
    {
        const char* text;
        juce::Rectangle<float> result;
    } cases[] = {
        { "0 0 24 24", { 0, 0, 24, 24 } },
        { "0, 0, 24, 24", { 0, 0, 24, 24 } },
        { "0,0,24,24", { 0, 0, 24, 24 } },
        { "  1;2 ;\t3\r\n4", { 1, 2, 3, 4 } },
        { "10 20", { 10, 20, 0, 0 } },
        { "10,,20", { 10, 0, 20, 0 } },
        { "-1.5 2e1 3px 4 99", { -1.5f, 20, 3, 4 } },
        { "", { 0, 0, 0, 0 } },
        { "a b c d", { 0, 0, 0, 0 } },
    };

    test::LogCapture log (getLuaLogger());
    for (const auto& c : cases)
        EXPECT_EQ (parseViewBox (c.text, path), c.result) << c.text;
    EXPECT_TRUE (log.texts().empty());
}

TEST (ViewBox, NumbersBeyondAFloatAreReportedAndReadAsZero)
{
    test::LogCapture log (getLuaLogger());
    // 1e999 exceeds even a double, while 1e39 fits a double but not a float, whose largest value
    // is about 3.4e38. Each gets its own warning, and the fields around them keep their values.
    EXPECT_EQ (parseViewBox ("0 1e999 24 1e39", path), juce::Rectangle<float> (0, 0, 24, 0));
    EXPECT_EQ (
        test::warningTexts (log),
        (std::vector<std::string> {
            "Format error in property assignment:\nview.icon.viewBox\nGot: '1e999'. Expected: a finite number",
            "Format error in property assignment:\nview.icon.viewBox\nGot: '1e39'. Expected: a finite number" }));
}
TEST (ViewBox, SplitsIntoAsManyFieldsAsTheTextHolds)
{
    // A separator ends the field before it even when that is empty, so ";" holds one empty field.
    // Trailing blanks start no new field, and blanks alone hold none.
    const struct
    {
        const char* text;
        std::vector<juce::String> fields;
    } cases[] = {
        { "0 0 24 24", { "0", "0", "24", "24" } },
        { "0 0 0", { "0", "0", "0" } },
        { "  1, 2;3 4 5 ", { "1", "2", "3", "4", "5" } },
        { "10,,20", { "10", "", "20" } },
        { ";", { "" } },
        { " \t ", {} },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        const auto fields = splitViewBoxFields (c.text);
        EXPECT_EQ (std::vector<juce::String> (fields.begin(), fields.end()), c.fields) << c.text;
    }
}
} // namespace
