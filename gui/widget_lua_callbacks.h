#pragma once

#include "scripting/call_lua_safely.h"
#include "scripting/lua_callback_source.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>

namespace tolvin
{
/** Where a pop-up's Lua object puts its window, in global screen coordinates; an
    empty width or height means the content's own. */
struct PopupPlacement
{
    int x = 0;
    int y = 0;
    std::optional<int> width;
    std::optional<int> height;

    bool operator== (const PopupPlacement&) const = default;
};

/** The results of "position": two numbers (x, y), then up to two numbers or nils
    (width, height). Lua integers keep their low 32 bits; other numbers are rounded
    to the nearest integer, halves away from zero. A number with no int form (NaN,
    an infinity, or beyond the int range) gives no placement. */
template <>
struct LuaCallResult<PopupPlacement>
{
    static std::optional<PopupPlacement> read (lua_State* L, int index);
};

// Each call below finds the source's Lua object, takes its member and calls it in
// protected mode with the object first. Without a runtime, without a registered
// object or when the member is not a function, nothing is called or logged and the
// result is empty. A Lua error is formatted and logged on "lua" (and ends the program
// under "--quit-on-error") and gives an empty result; only an out-of-memory error
// leaves, as std::bad_alloc. Message thread only.

/** "hitTest" (object, x, y): a boolean result, false for nil or nothing, else empty. */
std::optional<bool> callLuaHitTest (const LuaRuntime::LuaCallbackSource& source, int x, int y);

/** "snap" (object, value): a number result as a double, else empty. */
std::optional<double> callLuaSnap (const LuaRuntime::LuaCallbackSource& source, double value);

/** "dismiss" (object, { action = action }): a boolean result, false for nil or nothing, else empty. */
std::optional<bool> callLuaDismiss (const LuaRuntime::LuaCallbackSource& source, const juce::String& action);

/** "position" (object, info), info being the table of monitor, anchor, mouse and content
    sizes: the placement (LuaCallResult<PopupPlacement>), else empty. */
std::optional<PopupPlacement> callLuaPosition (const LuaRuntime::LuaCallbackSource& source, const juce::var& info);

/** "broadcastChange" (object, eventName, argument): an event for the Lua side, the
    argument converted to a Lua value. Engaged when the member ran and returned nil or nothing. */
std::optional<std::monostate> broadcastLuaEvent (const LuaRuntime::LuaCallbackSource& source, const char* eventName,
                                                 const juce::var& argument);

/** Logged when "dismiss" gives no answer. */
inline constexpr const char* invalidDismissMessage =
    "'Popup' 'dismiss' function is not valid: closing to avoid stuck windows.";

/** Logged when "position" gives no placement. */
inline constexpr const char* invalidPositionMessage =
    "'Popup' 'position' function is not valid: will not open popup.\n"
    "hint: 'position' must return at least two numbers (x, y) and up to four (x, y, width, height).";

/** Whether a pop-up closes for the cause named by action: the answer of "dismiss", or,
    when it gives none, true after logging invalidDismissMessage at error level, so that
    a broken script never leaves a window stuck open. */
bool popupShouldClose (const LuaRuntime::LuaCallbackSource& source, const juce::String& action);

/** Where a pop-up opens: the placement of "position", or, when it gives none, nothing
    after logging invalidPositionMessage at error level (the pop-up stays unopened). */
std::optional<PopupPlacement> findPopupPlacement (const LuaRuntime::LuaCallbackSource& source, const juce::var& info);
} // namespace tolvin
