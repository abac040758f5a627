/*
 * Converts mouse cursors between script names and JUCE's standard cursors, using one table for
 * both directions. Parsing reports unsuitable input and falls back to the parent's cursor.
 */
#include "gui/mouse_cursor_values.h"

#include "gui/format_error.h"

#include <array>

namespace tolvin
{
namespace
{
    using MC = juce::MouseCursor;

    struct NamedCursor
    {
        const char* name;
        MC::StandardCursorType type;
    };

    // Writing returns the first entry that compares equal, so the order matters if two entries
    // ever describe the same cursor.
    constexpr std::array<NamedCursor, 5> namedCursors { {
        { "parent", MC::ParentCursor },
        { "normal", MC::NormalCursor },
        { "pointing", MC::PointingHandCursor },
        { "draggable", MC::DraggingHandCursor },
        { "text", MC::IBeamCursor },
    } };

    constexpr auto parentName = "parent";
} // namespace

juce::MouseCursor parseMouseCursor (const juce::var& value, const PathProvider& path)
{
    if (! value.isString())
    {
        reportFormatError ("a String", value, path());
        return MC::ParentCursor;
    }

    const auto text = value.toString();
    for (const auto& entry : namedCursors)
        if (text == entry.name)
            return entry.type;

    reportFormatError ("'normal', 'pointing', 'draggable' or 'text'", text, path());
    return MC::ParentCursor;
}

juce::var mouseCursorToVar (const juce::MouseCursor& cursor)
{
    // JUCE's default cursor has no platform handle and compares equal to NormalCursor.
    for (const auto& entry : namedCursors)
        if (cursor == entry.type)
            return entry.name;

    // A cursor outside the table, such as one made from an image, is written as "parent", so
    // parsing that name does not restore it.
    return parentName;
}
} // namespace tolvin
