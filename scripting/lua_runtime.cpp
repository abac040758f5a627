/*
 * Loads a project script into a Lua state and turns the tables it leaves in the app module into a
 * data tree. A load prepares the state, fetches the connect module, runs the script between two
 * rounds of add-on hooks and converts each registered top-level object. Callbacks stored in the
 * connect module lead from Lua back into the runtime, and objectsById ties ids to mirrored pairs.
 * These callbacks and the Lua references must be gone before a state closes, so both destruction
 * and reset begin with releaseState.
 */
#include "scripting/lua_runtime.h"

#include "foundation/identifiers.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "scripting/built_in_addons.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_call.h"
#include "scripting/lua_code.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_function.h"
#include "scripting/lua_require.h"
#include "scripting/lua_snippet.h"
#include "scripting/lua_value_conversion.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tolvin
{
namespace
{
    constexpr const char* connectModuleName = "tolvin.engine.connect";
    constexpr const char* appModuleName = "tolvin.app";

    // The engine callbacks that the runtime stores in the connect module.
    namespace engineCallback
    {
        constexpr const char* getProperty = "getProperty";
        constexpr const char* setProperty = "setProperty";
        constexpr const char* childAdded = "childAdded";
        constexpr const char* childRemoved = "childRemoved";
        constexpr const char* replaceTopLevel = "replaceTopLevel";
        // releaseState clears exactly the names in this list, so a callback stored by
        // storeEngineCallbacks must also appear here or it would survive in the module with its
        // pointer to the runtime.
        constexpr std::array all { getProperty, setProperty, childAdded, childRemoved, replaceTopLevel };
    } // namespace engineCallback
} // namespace

LuaRuntime::LuaRuntime (ResourceFinder& finder, ProjectInfo info, Addons callerAddons,
                        std::optional<juce::File> userDirectoryOfOwner)
    : moduleSource (finder), projectInfo (std::move (info)),
      userDirectory (userDirectoryOfOwner ? std::move (*userDirectoryOfOwner) : getDefaultUserDirectory (projectInfo)),
      addons (std::move (callerAddons))
{
    // The built-in add-ons must be in the list before the next call, which gives every add-on in
    // it a way to send messages.
    appendBuiltInAddons (addons, { projectInfo, finder, workerPool, userDirectory });
    installAddonMessages();

    // Registered before the add-ons are told of the runtime, so an add-on that registers the same
    // name replaces the default.
    addDefaultAppObject ({ ids::view, "require('tolvin.ui').Frame {}", false, true });
    addDefaultAppObject ({ ids::audio, "require('tolvin.audio').AudioGraph {}", true, true });
    addDefaultAppObject ({ ids::automation, "require('tolvin.host.automation').Group {}", false, false });

    for (auto& addon : addons)
        addon->addedToRuntime (*this);

    // Comes last, so the module loader is not yet installed while addedToRuntime runs.
    prepareState();
}

LuaRuntime::~LuaRuntime()
{
    releaseState();
    // Closed here, while everything that the state's native functions reach is alive.
    [[maybe_unused]] const auto closing = std::move (state);
}

juce::File LuaRuntime::getDefaultUserDirectory (const ProjectInfo& info)
{
    const auto music = getUserMusicDirectory();
    if (music == juce::File())
        return {};
    return music.getChildFile (info.companyName).getChildFile (info.name);
}

void LuaRuntime::installAddonMessages()
{
    // A message goes to each add-on that has a handler, the sender included. The list is read when
    // the message is sent, not when the sender is set up.
    for (auto& addon : addons)
        addon->notifyAddons = [this] (std::uint32_t code)
        {
            for (auto& receiver : addons)
                if (receiver->onAddonMessage)
                    receiver->onAddonMessage (code);
        };
}

// The constructor calls this for the first state; loadScript calls it again because resetState
// leaves a bare one.
void LuaRuntime::prepareState()
{
    LuaCode::registerPrint (*state);
    LuaCode::initialiseState (*state, moduleSource);
}

void LuaRuntime::releaseState()
{
    for (auto& addon : addons)
        addon->luaStateWillReset (*state);
    // The entries hold references into the registry, which must be released while the state is
    // still open.
    objectsById.clear();
    // Finalizers that run while the state closes then change Lua objects alone.
    if (connectModule.type() == lua::Type::table)
        for (const auto* name : engineCallback::all)
            connectModule.rawSet (name, lua::Object());
    // Before the first load this is already empty, and the type check above then skips the
    // clearing.
    connectModule = {};
}

void LuaRuntime::resetState()
{
    releaseState();
    // The new state is in place before the old one, now without references, closes.
    state = lua::State();
}

DataTree LuaRuntime::loadScript (const juce::MemoryBlock& script, const juce::String& chunkName)
{
    DataTree result;
    runReportingLuaErrors (
        [&]
        {
            prepareState();
            connectModule = requireLuaModule (*state, connectModuleName);

            // The names are entered before any add-on hook or user code runs, so code that reads
            // treeRoots during the script finds them.
            if (const auto roots = connectModule.get ("treeRoots"); roots.type() == lua::Type::table)
                for (const auto& object : defaultAppObjects)
                    lua::Table (roots).set (object.name.toString(), true);

            for (auto& addon : addons)
                addon->beforeUserScriptRuns (*state, script);

            runUserScript (script, chunkName);

            // Built completely before the swap: if a conversion throws, the former tree stays in
            // place and is still listened to.
            auto tree = buildAppTree();
            appTree.removeListener (this);
            appTree = tree;
            appTree.addListener (this);

            for (auto& addon : addons)
                addon->afterUserScriptRuns (*state, appTree);

            // Assigned last, so an error in any step, even in afterUserScriptRuns when appTree is
            // already the new tree, returns a null tree.
            result = appTree;
        });
    return result;
}

void LuaRuntime::runUserScript (const juce::MemoryBlock& script, const juce::String& chunkName)
{
    // An empty script also leaves the engine callbacks unset.
    if (script.isEmpty())
        return;
    // The length is passed along, so the block needs no terminating NUL.
    lua::runScript (*state, std::string_view (static_cast<const char*> (script.getData()), script.getSize()),
                    chunkName.toStdString());
    // Stored only after the script has succeeded. In a fresh state, objects made while it runs do
    // not reach the runtime one by one; buildAppTree converts the finished result.
    storeEngineCallbacks();
}

void LuaRuntime::storeEngineCallbacks()
{
    connectModule.set (engineCallback::getProperty, lua::Function { [this] (juce::int64 id, const lua::Object& name)
                                                                    { return getPropertyForLua (id, name); } });
    connectModule.set (engineCallback::setProperty,
                       lua::Function { [this] (juce::int64 id, const lua::Object& name, const lua::Object& value)
                                       { setPropertyFromLua (id, name, value); } });
    // The unused argument is taken as lua::Object, whose check accepts any value, and holds the
    // place so that key and child stay third and fourth.
    connectModule.set (
        engineCallback::childAdded,
        lua::Function { [this] (juce::int64 parentId, const lua::Object& /*ignored*/, const lua::Object& key,
                                const lua::Object& child) { childAddedFromLua (parentId, key, child); } });
    connectModule.set (engineCallback::childRemoved, lua::Function { [this] (juce::int64 parentId, juce::int64 childId,
                                                                             const lua::Object& /*ignored*/)
                                                                     { childRemovedFromLua (parentId, childId); } });
    connectModule.set (engineCallback::replaceTopLevel,
                       lua::Function { [this] (juce::int64 id, const lua::Object& newObject)
                                       { replaceTopLevelFromLua (id, newObject); } });
}

DataTree LuaRuntime::buildAppTree()
{
    DataTree root (ids::App);
    // Children follow the order of registration; an object that is absent and not created adds
    // none.
    for (const auto& object : defaultAppObjects)
        if (auto topLevel = getTopLevelObject (object); topLevel.isValid())
            root.addChild (topLevel, -1, nullptr);
    return root;
}

DataTree LuaRuntime::getTopLevelObject (const DefaultAppObject& object)
{
    const auto app = requireLuaModule (*state, appModuleName);
    const auto name = object.name.toString();
    // Any other type counts as missing: with app.view = 5 and creation enabled, the number is
    // overwritten by the default.
    if (const auto field = app.get (name); field.type() == lua::Type::table)
        return luaObjectToTree (field, name, true);

    if (object.reportIfMissing)
        luaWarning ("Project has no 'app.{}' object.", name);
    if (! object.createIfMissing || object.constructorCode.isEmpty())
        return {};

    if (object.reportIfMissing)
        luaWarning ("Creating default 'app.{}' object.", name);
    // The snippet assigns through the global app, while the result is read from the required
    // module, so both must be the same table. For the name view the text begins "app.view =
    // require(".
    const auto code = fmt::format ("app.{} = {}", name, object.constructorCode);
    runLuaSnippet (*state, "", code.c_str());
    // A failed snippet leaves no object; converting what is there then ends the load.
    return luaObjectToTree (app.get (name), name, true);
}

void LuaRuntime::addDefaultAppObject (DefaultAppObject object)
{
    const auto same = std::find_if (defaultAppObjects.begin(), defaultAppObjects.end(),
                                    [&object] (const auto& known) { return known.name == object.name; });
    if (same != defaultAppObjects.end())
        *same = std::move (object);
    else
        defaultAppObjects.push_back (std::move (object));
}

LuaRuntime::CallbackObject* LuaRuntime::findCallbackObject (juce::int64 id)
{
    const auto found = objectsById.find (id);
    // The pointer is to the map's own element; adding other pairs does not move it, erasing this
    // one invalidates it.
    return found != objectsById.end() ? &found->second : nullptr;
}

void LuaRuntime::notifyAudioIOChanged (var::ArrayMap configuration)
{
    // Looked up on each call, so after a reset the function comes from the current state. A table
    // with a __call metamethod does not pass the type check below.
    const auto function = requireLuaModule (*state, appModuleName).get ("audioIOChanged");
    if (function.type() != lua::Type::function)
        return;
    const auto value = var::ArrayMap::clone (configuration);
    callLuaSafely (function, varToLua (*state, &value));
}

bool LuaRuntime::runLuaSnippet (lua_State* L, const char* chunkName, const char* code)
{
    // The qualification is needed: the bare name would find this member and recurse forever.
    return tolvin::runLuaSnippet (L, chunkName, code);
}
} // namespace tolvin
