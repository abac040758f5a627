#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
// The argument tables of the mouse events sent to Lua. Each is a var holding a
// var::ArrayMap with named fields only. There is one table object of each shape
// (position, button, drag, modifiers and its "any", "mac" and "win"), made on
// first use and refilled in place for every event, so a builder's result is
// valid until the next call of the same builder; Lua receives a converted copy.
// Message thread only.

/** {x, y}: the pointer position in the component's own coordinates. */
juce::var makeMousePositionTable (int x, int y);

/** {x, y, button, modifiers}. */
juce::var makeMouseButtonTable (int x, int y, const juce::String& button, const juce::var& modifiers);

/** {x, y, downX, downY, button, modifiers}; downX and downY are where the button went down. */
juce::var makeMouseDragTable (int x, int y, int downX, int downY, const juce::String& button,
                              const juce::var& modifiers);

/** {any, mac, win}, refilled from the event's modifier flags; "mac" stays empty
    off macOS. */
juce::var makeModifiersTable (const juce::MouseEvent& event);

/** The keys held as true-valued fields, absent when up: "command" (Ctrl off
    macOS), "ctrl", "alt" and "shift". */
juce::var makeAnyModifiersTable (const juce::MouseEvent& event);

/** The keys as Windows names them: "ctrl", "alt" and "shift". */
juce::var makeWinModifiersTable (const juce::MouseEvent& event);

/** The button table of an event: its position, its button ("right" when the
    right button is held, even with others, else "middle" when the middle one
    is, else "left", also when none is) and its modifiers table. */
juce::var makeMouseButtonTable (const juce::MouseEvent& event);

/** The drag table of an event: as the button table, with the position of the
    last mouse-down rounded to whole numbers, ties to even. */
juce::var makeMouseDragTable (const juce::MouseEvent& event);
} // namespace tolvin
