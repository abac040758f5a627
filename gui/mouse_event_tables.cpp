/*
 * Fills the tables that describe mouse events, reusing one static table per shape. The overloads
 * taking a juce::MouseEvent first refill the modifiers table, then pass it with the position and
 * button name to the overloads that take plain values. Since a returned var shares its object with
 * the static one, a caller that needs the values after the next event must copy them first.
 */
#include "gui/mouse_event_tables.h"

#include "foundation/array_map.h"
#include "foundation/identifiers.h"

#include <cmath>

namespace tolvin
{
namespace
{
    juce::var makeTable()
    {
        // The var holds a counted reference to the new object, so each static table keeps its
        // object alive between calls.
        return juce::var (new var::ArrayMap());
    }

    // The table must hold an ArrayMap, as those from makeTable do, because the result of fromVar
    // is dereferenced directly.
    juce::NamedValueSet& fieldsOf (const juce::var& table)
    {
        return var::ArrayMap::fromVar (table)->named;
    }

    // A released key must be removed explicitly: the table still holds the previous event's
    // fields, so a shift set then would otherwise stay true.
    void setFlag (juce::NamedValueSet& fields, const juce::Identifier& key, bool isDown)
    {
        if (isDown)
            fields.set (key, true);
        else
            fields.remove (key);
    }

    void setKeyFlags (juce::NamedValueSet& fields, juce::ModifierKeys modifiers)
    {
        setFlag (fields, ids::ctrl, modifiers.isCtrlDown());
        setFlag (fields, ids::alt, modifiers.isAltDown());
        setFlag (fields, ids::shift, modifiers.isShiftDown());
    }

    const juce::String& buttonName (juce::ModifierKeys modifiers)
    {
        static const juce::String right { "right" }, middle { "middle" }, left { "left" };
        if (modifiers.isRightButtonDown())
            return right;
        return modifiers.isMiddleButtonDown() ? middle : left;
    }

    // The default floating-point rounding mode rounds ties to even.
    int roundTiesToEven (float coordinate)
    {
        return static_cast<int> (std::nearbyint (coordinate));
    }
} // namespace

juce::var makeMousePositionTable (int x, int y)
{
    // A later call changes results already handed out: after calls with (1, 2) and (5, 6), both
    // returned vars show 5 and 6.
    static const juce::var table = makeTable();
    auto& fields = fieldsOf (table);
    fields.set (ids::x, x);
    fields.set (ids::y, y);
    return table;
}

juce::var makeMouseButtonTable (int x, int y, const juce::String& button, const juce::var& modifiers)
{
    static const juce::var table = makeTable();
    auto& fields = fieldsOf (table);
    fields.set (ids::x, x);
    fields.set (ids::y, y);
    fields.set (ids::button, button);
    fields.set (ids::modifiers, modifiers);
    return table;
}

juce::var makeMouseDragTable (int x, int y, int downX, int downY, const juce::String& button,
                              const juce::var& modifiers)
{
    static const juce::var table = makeTable();
    auto& fields = fieldsOf (table);
    fields.set (ids::x, x);
    fields.set (ids::y, y);
    fields.set (ids::downX, downX);
    fields.set (ids::downY, downY);
    fields.set (ids::button, button);
    fields.set (ids::modifiers, modifiers);
    return table;
}

juce::var makeModifiersTable (const juce::MouseEvent& event)
{
    static const juce::var table = makeTable();
    static const juce::var mac = makeTable();
    auto& fields = fieldsOf (table);
    // The nested builders return the same objects each time, so setting them again keeps the
    // structure while their flags are refreshed. Nothing here adds fields to the "mac" table.
    fields.set (ids::any, makeAnyModifiersTable (event));
    fields.set (ids::mac, mac);
    fields.set (ids::win, makeWinModifiersTable (event));
    return table;
}

juce::var makeAnyModifiersTable (const juce::MouseEvent& event)
{
    static const juce::var table = makeTable();
    auto& fields = fieldsOf (table);
    // Off macOS this tests the same flag as ctrl, so holding Ctrl sets both "command" and "ctrl".
    setFlag (fields, ids::command, event.mods.isCommandDown());
    setKeyFlags (fields, event.mods);
    return table;
}

juce::var makeWinModifiersTable (const juce::MouseEvent& event)
{
    static const juce::var table = makeTable();
    setKeyFlags (fieldsOf (table), event.mods);
    return table;
}

juce::var makeMouseButtonTable (const juce::MouseEvent& event)
{
    // The modifiers table is shared with the drag table, so building either one also updates the
    // modifiers seen through the other.
    const auto modifiers = makeModifiersTable (event);
    return makeMouseButtonTable (event.x, event.y, buttonName (event.mods), modifiers);
}

juce::var makeMouseDragTable (const juce::MouseEvent& event)
{
    const auto modifiers = makeModifiersTable (event);
    // JUCE keeps the down position as floats, while event.x and event.y are already whole numbers.
    // A down position of (2.5, 3.5) becomes (2, 4).
    const auto down = event.mouseDownPosition;
    return makeMouseDragTable (event.x, event.y, roundTiesToEven (down.x), roundTiesToEven (down.y),
                               buttonName (event.mods), modifiers);
}
} // namespace tolvin
