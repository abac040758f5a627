/*
 * Checks the tables that describe mouse events to scripts: button, position, modifiers and, for a
 * drag, where the button went down. The tables are shared objects that the next event refills, so
 * a held table shows the latest event and not the one it was made for. The tests therefore cover
 * the contents, the removal of outdated fields and the identity of the objects.
 */
#include "gui/mouse_event_tables.h"
#include "tests/support/gui/mouse_event.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using test::field;
using test::fieldNames;
using MK = juce::ModifierKeys;

// Supplies the component that the synthetic events are sent to, new for each test; the tables
// themselves outlive a single call.
struct MouseEventTables : ::testing::Test
{
    juce::Component component;

    juce::var buttonTable (int flags) { return makeMouseButtonTable (test::mouseEvent (component, { 7, 9 }, flags)); }
};

TEST_F (MouseEventTables, ButtonIsRightBeforeMiddleBeforeLeft)
{
    // One button is reported even when several are down, with right winning over middle and middle
    // over left. Left is also the answer when no button flag is set, as with 0 or with keys alone.
    const struct
    {
        int flags;
        const char* button;
    } cases[] = {
        { 0, "left" },
        { MK::leftButtonModifier, "left" },
        { MK::middleButtonModifier, "middle" },
        { MK::middleButtonModifier | MK::leftButtonModifier, "middle" },
        { MK::rightButtonModifier, "right" },
        { MK::rightButtonModifier | MK::leftButtonModifier, "right" },
        { MK::rightButtonModifier | MK::middleButtonModifier, "right" },
        { MK::ctrlModifier | MK::shiftModifier, "left" },
    };

    for (const auto& c : cases)
    {
        const auto table = buttonTable (c.flags);
        EXPECT_EQ (field (table, "button"), juce::var (c.button)) << c.flags;
        EXPECT_EQ (fieldNames (table), "button modifiers x y");
        EXPECT_EQ (field (table, "x"), juce::var (7));
        EXPECT_EQ (field (table, "y"), juce::var (9));
    }
}

TEST_F (MouseEventTables, ModifiersHoldTheKeysThatAreDown)
{
    // The ctrl flag appears as both command and ctrl under any, but only as ctrl under win; mac
    // stays empty in these cases. The order of the rows matters: the shift row and the final 0
    // come after rows that set more keys, so a name left behind in the shared tables would show.
    const struct
    {
        int flags;
        const char* any;
        const char* win;
    } cases[] = {
        { 0, "", "" },
        { MK::ctrlModifier, "command ctrl", "ctrl" },
        { MK::altModifier, "alt", "alt" },
        { MK::shiftModifier, "shift", "shift" },
        { MK::shiftModifier | MK::altModifier | MK::ctrlModifier, "alt command ctrl shift", "alt ctrl shift" },
        // Buttons are no keys.
        { MK::rightButtonModifier | MK::leftButtonModifier, "", "" },
        // Fields of keys released since the last event are gone.
        { MK::shiftModifier, "shift", "shift" },
        { 0, "", "" },
    };

    for (const auto& c : cases)
    {
        const auto modifiers = field (buttonTable (c.flags), "modifiers");
        EXPECT_EQ (fieldNames (modifiers), "any mac win");
        EXPECT_EQ (fieldNames (field (modifiers, "any")), c.any) << c.flags;
        EXPECT_EQ (fieldNames (field (modifiers, "win")), c.win) << c.flags;
        EXPECT_EQ (fieldNames (field (modifiers, "mac")), "") << c.flags;
        // A key that is down is present with the value true, and one that is up has no field at
        // all, rather than a false one.
        for (const auto& key : var::ArrayMap::fromVar (field (modifiers, "any"))->named)
            EXPECT_EQ (key.value, juce::var (true));
    }
}

TEST_F (MouseEventTables, EachTableIsOneObjectRefilledInPlace)
{
    // These are handles to the live tables, taken while ctrl is down, so that the next event can
    // be seen to change them.
    const auto first = buttonTable (MK::ctrlModifier);
    const auto firstAny = field (field (first, "modifiers"), "any");
    const auto firstWin = field (field (first, "modifiers"), "win");
    const auto second = makeMouseButtonTable (test::mouseEvent (component, { 1, 2 }));

    EXPECT_EQ (first.getObject(), second.getObject());
    // Asking for the modifiers alone gives the same object that is nested in the button table.
    EXPECT_EQ (field (second, "modifiers").getObject(),
               makeModifiersTable (test::mouseEvent (component, {})).getObject());
    EXPECT_EQ (field (field (second, "modifiers"), "any").getObject(), firstAny.getObject());
    // The tables held from the first event now show the second one.
    EXPECT_EQ (field (first, "x"), juce::var (1));
    // With ctrl down, any held command and ctrl; the second event has no keys, so refilling has to
    // remove fields and not just set new ones.
    EXPECT_EQ (fieldNames (firstAny), "");
    EXPECT_EQ (fieldNames (firstWin), "");

    // Positions have a shared table of their own, so making one leaves the button table a script
    // may hold untouched.
    const auto position = makeMousePositionTable (3, 4);
    EXPECT_EQ (makeMousePositionTable (5, 6).getObject(), position.getObject());
    EXPECT_EQ (fieldNames (position), "x y");
    EXPECT_EQ (field (position, "x"), juce::var (5));
    EXPECT_NE (position.getObject(), first.getObject());
}

TEST_F (MouseEventTables, DragReportsTheDownPositionRoundedTiesToEven)
{
    // Halves go to the even neighbour: 10.5 gives 10 but 11.5 gives 12, and -2.5 gives -2. Adding
    // a half and cutting off would turn 10.5 into 11 and fail the first row.
    const struct
    {
        juce::Point<float> down;
        int downX, downY;
    } cases[] = {
        { { 10.5f, 3.5f }, 10, 4 },
        { { 11.5f, -2.5f }, 12, -2 },
        { { 2.4f, 2.6f }, 2, 3 },
        { { -0.5f, 0.49f }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // The current position differs from the down position, so mixing up the two pairs would
        // show. It is rounded as well: 30.75 gives 31, where truncation would give 30.
        const auto table = makeMouseDragTable (
            test::mouseEvent (component, { 20.25f, 30.75f }, MK::rightButtonModifier | MK::altModifier, c.down));
        EXPECT_EQ (fieldNames (table), "button downX downY modifiers x y");
        EXPECT_EQ (field (table, "downX"), juce::var (c.downX)) << c.down.toString();
        EXPECT_EQ (field (table, "downY"), juce::var (c.downY)) << c.down.toString();
        EXPECT_EQ (field (table, "x"), juce::var (20));
        EXPECT_EQ (field (table, "y"), juce::var (31));
        EXPECT_EQ (field (table, "button"), juce::var ("right"));
        EXPECT_EQ (fieldNames (field (field (table, "modifiers"), "any")), "alt");
    }
}
} // namespace
