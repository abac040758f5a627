#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Moves the file (a link itself, never what it leads to) into the user's
    trash as desktops keep it (through GIO), with the ".trashinfo" record a
    desktop's trash restores it from, making the trash's folders when they
    are missing; false, with a warning in the log, when it could not be
    moved. */
bool moveToTrash (const juce::File& file);
} // namespace tolvin
