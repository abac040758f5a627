#include "app/script_utility_functions.h"

#include "app/lua_object_functions.h"
#include "foundation/vesk_identifiers.h"
#include "scripting/call_lua_safely.h"
#include "scripting/file_dialog_launcher.h"
#include "scripting/lua_state.h"
#include "scripting/lua_text.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
namespace
{
    /** The registry field of each Lua state that holds the callbacks of its
        open folder choosers, by ticket. */
    constexpr const char* pendingCallbacksField = "tolvin.vesk.chooseDirectory";

    /** Numbers every chooser this process opens, so a ticket never matches an
        entry of another state. Message thread only. */
    juce::int64 nextTicket()
    {
        static juce::int64 last = 0;
        return ++last;
    }

    /** The table of pending callbacks in the state; made when missing and make is set. */
    std::optional<lua::Table> pendingCallbacks (const lua::StateView& state, bool make)
    {
        const auto registry = state.registry();
        const auto found = registry.rawGet (pendingCallbacksField);
        if (found.type() == lua::Type::table)
            return lua::Table (found);
        if (! make)
            return std::nullopt;
        auto table = lua::Table::create (state);
        registry.rawSet (pendingCallbacksField, table);
        return table;
    }
} // namespace

ScriptUtilityFunctions::ScriptUtilityFunctions (const DataTree& node, LuaCallbackConnector& connector)
{
    connector.connect (*this, node);
    bindLuaFunction (*this, veskIds::chooseDirectory, &ScriptUtilityFunctions::chooseDirectory);
}

ScriptUtilityFunctions::~ScriptUtilityFunctions() = default;

void ScriptUtilityFunctions::chooseDirectory (const lua::Object& title, const lua::Object& folder,
                                              const lua::Object& callback)
{
    auto* runtime = getRuntime();
    if (runtime == nullptr)
        return;
    const auto ticket = nextTicket();
    // The callback waits in its own state, which a reload closes with it.
    if (const auto pending = pendingCallbacks (runtime->getState(), true))
        pending->rawSet (ticket, callback);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    FileDialogLauncher::launchFilePickDialog (
        luaTextIfAny (title).value_or (defaultTitle), luaTextIfAny (folder).value_or (home), "*",
        [weak = juce::WeakReference<ScriptUtilityFunctions> (this), ticket] (const juce::Array<juce::File>& chosen)
        {
            if (auto* alive = weak.get())
                alive->dialogClosed (ticket, chosen.getFirst().getFullPathName());
        },
        juce::FileBrowserComponent::canSelectDirectories);
}

void ScriptUtilityFunctions::dialogClosed (juce::int64 ticket, const juce::String& path)
{
    auto* runtime = getRuntime();
    const auto pending = pendingCallbacks (runtime->getState(), false);
    if (! pending)
        return;
    const auto callback = pending->rawGet (ticket);
    pending->rawSet (ticket, lua::Object());
    callLuaSafely (callback, path);
}
} // namespace tolvin
