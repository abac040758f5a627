/*
 * Puts a notifications object into the script's app table and routes its show function to the
 * desktop presenter. Before the user script runs, the object is assigned, so the script can
 * already refer to it. Afterwards its tree node is looked up, connected and given the function.
 * The connector made in addedToRuntime must exist by then.
 */
#include "app/notifications_lua_addon.h"

#include "app/lua_object_functions.h"
#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"
#include "scripting/default_app_object.h"
#include "scripting/lua_text.h"

namespace tolvin
{
namespace
{
    constexpr const char* emptyInfoObject = "require('tolvin.object').new('Info', {})";

    /** The field of app.notifications that shows a notification. */
    const juce::Identifier showFunction { "show" };
} // namespace

NotificationsLuaAddon::NotificationsLuaAddon (UniqueFunction<void()> onActivated, const juce::String& programName,
                                              const juce::String& bundleIdentifier, juce::String image)
    : presenter (programName, bundleIdentifier), imagePath (std::move (image))
{
    presenter.setOnActivated (std::move (onActivated));
}

NotificationsLuaAddon::~NotificationsLuaAddon() = default;

void NotificationsLuaAddon::addedToRuntime (LuaRuntime& runtime)
{
    connector.reset();
    connector.emplace (runtime);
    runtime.addDefaultAppObject ({ veskIds::notifications, emptyInfoObject, true, false });
}

void NotificationsLuaAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    LuaRuntime::runLuaSnippet (state, chunkName, (juce::String ("app.notifications = ") + emptyInfoObject).toRawUTF8());
}

void NotificationsLuaAddon::afterUserScriptRuns (const lua::StateView&, const DataTree& appTree)
{
    const auto node = appTree.getChildWithProperty (ids::objectName, veskIds::notifications.toString());
    // Without the node there is nothing to connect, and no show function is set.
    if (! node.isValid())
        return;
    // Connecting comes first: bindLuaFunction finds the Lua object through this source's object id
    // and silently sets nothing when the lookup fails.
    connector->connect (*this, node);
    bindLuaFunction (*this, showFunction, &NotificationsLuaAddon::show);
}

void NotificationsLuaAddon::show (const lua::Object& title, const lua::Object& line1, const lua::Object& line2)
{
    presenter.show ({ luaTextOf (title), luaTextOf (line1), luaTextOf (line2), imagePath });
}
} // namespace tolvin
