/*
 * Checks that the two orientation names convert both ways, and that anything else is reported and
 * read as vertical.
 */
#include "gui/orientation.h"
#include "tests/gui/lua_warnings.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;

const auto path = [] { return juce::String ("view.fader.dragOrientation"); };

TEST (Orientation, NamesAndTheirFallback)
{
    // Names are case-sensitive, so 'Horizontal' falls back to vertical, the opposite of what it
    // resembles. Its warning lists both names, while a number is only told that a String is
    // expected.
    const struct
    {
        juce::var input;
        Orientation result;
        std::vector<std::string> log;
    } cases[] = {
        { "horizontal", Orientation::horizontal, {} },
        { "vertical", Orientation::vertical, {} },
        { "Horizontal",
          Orientation::vertical,
          { "Format error in property assignment:\nview.fader.dragOrientation\nGot: 'Horizontal'. Expected: "
            "'horizontal' or 'vertical'" } },
        { 1,
          Orientation::vertical,
          { "Format error in property assignment:\nview.fader.dragOrientation\nGot: 'Number'. Expected: a String" } },
    };

    for (const auto& c : cases)
    {
        // The capture starts before parsing and ends with the case, so valid names are also shown
        // to log nothing.
        test::LogCapture log (getLuaLogger());
        EXPECT_EQ (parseOrientation (c.input, path), c.result) << c.input.toString();
        EXPECT_EQ (test::warningTexts (log), c.log);
    }

    EXPECT_EQ (orientationToVar (Orientation::horizontal), juce::var ("horizontal"));
    EXPECT_EQ (orientationToVar (Orientation::vertical), juce::var ("vertical"));
}
} // namespace
