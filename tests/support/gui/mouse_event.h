#pragma once

#include "foundation/array_map.h"
#include "gui/main_mouse_event.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvin::test
{
/** A mouse event on the component from the main mouse source, at position with
    these modifier flags, whose button went down at downPosition (and moved
    since, when dragged). */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, int modifierFlags = 0,
                                    juce::Point<float> downPosition = {}, bool dragged = false)
{
    return makeMainMouseEvent (component, { .position = position,
                                            .modifiers = juce::ModifierKeys (modifierFlags),
                                            .pressure = 1.0f,
                                            .downPosition = downPosition,
                                            .numberOfClicks = 1,
                                            .dragged = dragged });
}

/** The names of a table's named fields, sorted and separated by blanks
    (the order of fields that come and go is not fixed). */
inline std::string fieldNames (const juce::var& table)
{
    std::vector<std::string> names;
    for (const auto& field : var::ArrayMap::fromVar (table)->named)
        names.push_back (field.name.toString().toStdString());
    std::sort (names.begin(), names.end());

    std::string joined;
    for (const auto& name : names)
        joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

/** A named field of a table. */
inline const juce::var& field (const juce::var& table, const char* name)
{
    return var::ArrayMap::fromVar (table)->named[name];
}
} // namespace tolvin::test
