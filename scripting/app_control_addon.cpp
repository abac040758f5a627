/*
 * Puts quit and toFront into the "tolvin.app" module before the user script runs. One standalone
 * test picks both versions, so a script finds the two functions in either kind of host.
 */
#include "scripting/app_control_addon.h"

#include "foundation/logging.h"
#include "scripting/lua_function.h"
#include "scripting/lua_require.h"

#include <juce_events/juce_events.h>

namespace tolvin
{
void AppControlAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    const auto app = requireLuaModule (state, "tolvin.app");
    // Arguments are ignored: the functions take none.
    if (juce::JUCEApplicationBase::isStandaloneApp())
    {
        // JUCE's quit only asks the message loop to end, so the script continues after the call.
        app.set ("quit", lua::Function { [] { juce::JUCEApplicationBase::quit(); } });
        app.set ("toFront", lua::Function { [] {} });
    }
    else
    {
        app.set ("quit", lua::Function { [] { logError ("'app.quit' function unavailable in a plugin."); } });
        app.set ("toFront", lua::Function { [] { logError ("'app.toFront' function unavailable in a plugin."); } });
    }
}
} // namespace tolvin
