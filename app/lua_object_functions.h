#pragma once

#include "scripting/lua_callback_source.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_function.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Sets the field of that name in the source's Lua object to a native function that
    calls method on owner while owner lives: the function stays in Lua, and
    once owner is gone (or when it never was connected) calling it does
    nothing. Lua's arguments are read with the method's parameter types. A
    source without a Lua object gets nothing; a failing assignment is logged
    on "lua". Owner is a LuaCallbackSource declared weak-referenceable.
    Message thread only. */
template <typename Owner, typename... Args>
void bindLuaFunction (Owner& owner, const juce::Identifier& name, void (Owner::*method) (Args...))
{
    auto* runtime = owner.getRuntime();
    const auto* found = runtime != nullptr ? runtime->findCallbackObject (owner.getObjectId()) : nullptr;
    if (found == nullptr)
        return;
    // A copy: the assignment runs Lua, which may change the runtime's object map.
    const auto object = found->object;
    runReportingLuaErrors (
        [&]
        {
            object.set (static_cast<const char*> (name.getCharPointer().getAddress()),
                        lua::Function { [weak = juce::WeakReference<Owner> (&owner), method] (Args... arguments)
                                        {
                                            if (auto* alive = weak.get())
                                                (alive->*method) (arguments...);
                                        } });
        });
}
} // namespace tolvin
