#pragma once

#include "scripting/lua_addon.h"

namespace tolvin
{
/** Gives scripts app.quit and app.toFront of "tolvin.app". In a standalone
    application quit ends the message loop and toFront does nothing; hosted as a
    plug-in both only log that they are unavailable. */
class AppControlAddon : public LuaAddon
{
public:
    /** Sets app.quit and app.toFront afresh in the state. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;
};
} // namespace tolvin
