#pragma once

#include "gui/path_provider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
/** One modifier name: "none", "shift", "ctrl", "alt" or "command" (the
    command key is the ctrl key here); anything else is reported and gives none. */
juce::ModifierKeys parseModifierKey (const juce::String& text, const PathProvider& path);

/** A modifier name or a table of names, joined; anything else is reported
    and gives none. */
juce::ModifierKeys parseModifierKeys (const juce::var& value, const PathProvider& path);

/** The names of the keys held in flags ("shift", "ctrl", "alt", "command" in
    this order): "none" for no key, the name for one, a table for more. */
juce::var modifierKeysToVar (juce::ModifierKeys keys);
} // namespace tolvin
