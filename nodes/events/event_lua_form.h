#pragma once

#include "engine/engine_environment_view.h"
#include "engine/event.h"
#include "scripting/lockfree_logger.h"

#include <lua.hpp>

#include <initializer_list>
#include <optional>
#include <string>

namespace tolvin
{
/** The Lua table form of events, both ways, as event scripts see and send
    them: "address" and the kind's fields by name, custom properties by their
    full names. A table that does not fit draws warnings on the real-time
    logger (the script's text first, then the message, the detail and any
    hint, one line each) and loses the field, the property or the whole event.
    Processing thread, inside the real-time Lua state; nothing from the heap. */
class EventLuaForm
{
public:
    /** Warnings go to logger, each led by script; names and custom addresses
        are interned and property lists allocated through view. All three must
        outlive the form. */
    EventLuaForm (LockfreeLogger& logger, const std::string& script, const EngineEnvironmentView& view) noexcept
        : logger (logger), script (script), view (view)
    {
    }

    /** Pushes a new table for the event ("/allOff/sounds" goes out as
        "unknown", with its custom properties only). Lua raises its memory
        error in L when the state's memory is exhausted. */
    void push (lua_State* L, const Event& event) const;

    /** The event that the value at index describes, time 0, or nothing when
        it is not accepted. Reads fields without metamethods. Throws
        std::bad_alloc when interning a name or growing the property list
        fails. */
    std::optional<Event> read (lua_State* L, int index) const;

    /** Writes the script's text and then each line, at that level. */
    void log (int level, std::initializer_list<const char*> lines) const noexcept;

private:
    class Reader;

    LockfreeLogger& logger;
    const std::string& script;
    const EngineEnvironmentView& view;
};
} // namespace tolvin
