#pragma once

#include "foundation/data_tree.h"
#include "foundation/unique_function.h"
#include "scripting/lua_state.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tolvin
{
class LuaRuntime;

/** The base of every add-on of a LuaRuntime: an add-on registers Lua modules or
    members of them before the project script runs, binds native objects to the
    tree after it ran, and drops its Lua references before the state is reset.
    Every operation runs on the message thread. */
class LuaAddon
{
public:
    /** A message between the add-ons of one runtime: a 32-bit code. */
    using MessageFunction = UniqueFunction<void (std::uint32_t)>;

    /** The code sent after a script changed files in the user directory. */
    static constexpr std::uint32_t userContentChanged = 0;

    virtual ~LuaAddon() = default;

    /** Called once, at the end of the runtime's construction. */
    virtual void addedToRuntime (LuaRuntime&) {}
    /** Called before the project script runs; modules are registered here. */
    virtual void beforeUserScriptRuns (const lua::StateView&, const juce::MemoryBlock& /*script*/) {}
    /** Called after the script ran and the app tree was built. */
    virtual void afterUserScriptRuns (const lua::StateView&, const DataTree& /*appTree*/) {}
    /** Called before the runtime replaces its state: drop every Lua reference. */
    virtual void luaStateWillReset (const lua::StateView&) {}

    /** Delivers a code to onAddonMessage of every add-on of the runtime, in list
        order; installed by the runtime. Calling it while empty is an error. */
    MessageFunction notifyAddons;
    /** Receives the codes that add-ons send; empty unless the add-on sets it. */
    MessageFunction onAddonMessage;
};
} // namespace tolvin
