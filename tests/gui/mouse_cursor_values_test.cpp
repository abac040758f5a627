/*
 * Checks the conversion between cursor names and JUCE's standard cursors. Five names convert both
 * ways without a warning; a wrong value is reported and gives the parent cursor, which is also
 * what a cursor without a name is written as.
 */
#include "gui/mouse_cursor_values.h"
#include "tests/gui/lua_warnings.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using MC = juce::MouseCursor;

const auto path = [] { return juce::String ("view.button.mouseCursor"); };

TEST (MouseCursorValues, NamesGiveTheirStandardCursorsAndWriteBackAsNames)
{
    const struct
    {
        const char* name;
        MC::StandardCursorType type;
    } cases[] = {
        { "parent", MC::ParentCursor },          { "normal", MC::NormalCursor }, { "pointing", MC::PointingHandCursor },
        { "draggable", MC::DraggingHandCursor }, { "text", MC::IBeamCursor },
    };

    // The capture covers parsing and writing of every name, so a warning from either direction
    // fails the test.
    test::LogCapture log (getLuaLogger());
    for (const auto& c : cases)
    {
        const auto cursor = parseMouseCursor (c.name, path);
        EXPECT_TRUE (cursor == c.type) << c.name;
        EXPECT_EQ (mouseCursorToVar (cursor), juce::var (c.name)) << c.name;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST (MouseCursorValues, WrongValuesAreReportedAndGiveTheParentCursor)
{
    // Names are case-sensitive, so 'Pointing' is as unknown as 'hand'. The message offers four
    // names and leaves out parent, the fallback itself.
    const struct
    {
        juce::var input;
        std::string log;
    } cases[] = {
        { "hand", "Format error in property assignment:\nview.button.mouseCursor\nGot: 'hand'. Expected: 'normal', "
                  "'pointing', 'draggable' or 'text'" },
        { "Pointing", "Format error in property assignment:\nview.button.mouseCursor\nGot: 'Pointing'. Expected: "
                      "'normal', 'pointing', 'draggable' or 'text'" },
        { 3, "Format error in property assignment:\nview.button.mouseCursor\nGot: 'Number'. Expected: a String" },
    };

    for (const auto& c : cases)
    {
        test::LogCapture log (getLuaLogger());
        const auto cursor = parseMouseCursor (c.input, path);
        EXPECT_TRUE (cursor == MC::ParentCursor);
        // After a wrong value the property reads as parent, not as the text that was assigned.
        EXPECT_EQ (mouseCursorToVar (cursor), juce::var ("parent"));
        EXPECT_EQ (test::warningTexts (log), std::vector { c.log });
    }
}

// A default-constructed MouseCursor is the normal cursor and must not be mistaken for one without
// a name. Crosshair and wait have none, so writing them loses which cursor it was: reading
// "parent" back gives the parent cursor.
TEST (MouseCursorValues, DefaultCursorIsNormalAndOthersWriteParent)
{
    EXPECT_EQ (mouseCursorToVar (MC()), juce::var ("normal"));
    EXPECT_EQ (mouseCursorToVar (MC::CrosshairCursor), juce::var ("parent"));
    EXPECT_EQ (mouseCursorToVar (MC::WaitCursor), juce::var ("parent"));
}
} // namespace
