#pragma once

#include "gui/path_provider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** A cursor name: "parent", "normal", "pointing", "draggable" or "text";
    anything else is reported and gives the parent's cursor. */
juce::MouseCursor parseMouseCursor (const juce::var& value, const PathProvider& path);

/** The cursor's name: JUCE's default cursor is "normal", a named standard
    cursor its name, any other cursor "parent". */
juce::var mouseCursorToVar (const juce::MouseCursor& cursor);
} // namespace tolvin
