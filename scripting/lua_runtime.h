#pragma once

#include "foundation/array_map.h"
#include "foundation/data_tree.h"
#include "foundation/worker_thread_pool.h"
#include "scripting/default_app_object.h"
#include "scripting/lua_reference.h"
#include "scripting/lua_state.h"
#include "scripting/project_info.h"
#include "scripting/resource_module_source.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tolvin
{
/** The project's Lua runtime: the Lua state in which the project script runs, the
    add-ons that give scripts their native modules, and the two-way mirror between
    the Lua object model and the project's "App" data tree.

    The Lua half of the model lives in the modules "tolvin.engine.connect" (the
    bridge: "treeRoots", "addChildSilent" and the five engine callbacks stored by
    the runtime), "tolvin.object" and "tolvin.app" (the app table whose fields are
    the top-level objects). Every object is a table with "__meta", "__props" and
    "__children" (lua_object_shape.h); mirrored pairs are registered under the
    object's id, which is also the node's "__objectId".

    Message thread only: constructing, loading, resetting, destroying, and every
    change to the trees it listens to. */
class LuaAddon;

class LuaRuntime : private DataTree::Listener
{
public:
    class LuaCallbackSource;
    using Addons = std::vector<std::unique_ptr<LuaAddon>>;

    /** One mirrored pair: the node and its Lua object. */
    struct CallbackObject
    {
        DataTree tree;
        lua::Table object;
    };

    /** The tree edit being made on Lua's behalf, which the runtime's own listener
        ignores; all empty while no such edit is under way. */
    struct ChangeFromLua
    {
        DataTree tree;
        DataTree child;
        juce::Identifier property;
    };

    /** Takes over the caller's add-ons and appends the built-in ones, registers the
        default top-level objects, calls addedToRuntime on every add-on and prepares
        the Lua state. Lua modules are read through finder, which must outlive the
        runtime. The user directory, where scripts' own files live, comes from the
        owner's preferences; without one the default folder is taken, and an empty
        path gives the add-ons none. A failure to prepare the state (a missing
        "tolvin.print" or "tolvin.app") throws lua::Error. */
    LuaRuntime (ResourceFinder& finder, ProjectInfo info, Addons callerAddons,
                std::optional<juce::File> userDirectory = std::nullopt);
    /** Releases the state as resetState does and closes it before any member goes. */
    ~LuaRuntime() override;

    /** Gives every add-on luaStateWillReset, forgets every Lua object, takes the
        engine callbacks out of "tolvin.engine.connect" and replaces the Lua state by
        a fresh, empty one; the old state is closed last, so its finalizers find a
        whole runtime that no longer mirrors anything. */
    void resetState();

    /** Prepares the state, runs the add-ons' beforeUserScriptRuns, the script and
        afterUserScriptRuns, and returns the new "App" tree, which the runtime then
        mirrors. A failure is logged on "lua" and gives a null tree. */
    DataTree loadScript (const juce::MemoryBlock& script, const juce::String& chunkName);

    /** Appends a top-level object to look for after the script ran, or replaces
        the one of that name; add-ons call it in addedToRuntime, an owner before
        loadScript. */
    void addDefaultAppObject (DefaultAppObject object);

    /** The mirrored pair registered under the id, or null. Valid until the object
        is unregistered or the state is reset. */
    CallbackObject* findCallbackObject (juce::int64 id);

    /** Calls the function "audioIOChanged" of the app table, when it has one, with
        the configuration as a table. A failing require throws lua::Error. */
    void notifyAudioIOChanged (var::ArrayMap configuration);

    /** The mirrored tree of a Lua object: a node of the object's type named name,
        with its properties and, recursively, its children (integer keys ascending,
        then string keys in byte order, whatever Lua's traversal order); with registerObject set
        the pair is registered under the object's id. An empty name, or a name or
        type that holds a NUL, is logged and gives a null tree; so is, for a child
        alone, being one of its own ancestors or lying maxLuaTableDepth levels below
        object, while the rest of the tree is built. An object that is not indexable
        throws lua::Error. */
    DataTree luaObjectToTree (const lua::Object& object, const juce::String& name, bool registerObject);

    /** Runs a short Lua text as tolvin::runLuaSnippet does; true when it ran without error. */
    static bool runLuaSnippet (lua_State* L, const char* chunkName, const char* code);

    /** The Lua state of the project. */
    const lua::StateView& getState() const noexcept { return *state; }

    /** The add-ons: the caller's first, then the built-in ones. */
    const Addons& getAddons() const noexcept { return addons; }

    /** The pool of one worker thread that runs the add-ons' background jobs; it
        outlives every add-on, so a job may finish after its add-on has gone. */
    Worker& getWorker() noexcept { return workerPool; }

    /** The folder of the user's own files that the add-ons confine scripts to; an
        empty path when there is none. It may not exist. */
    const juce::File& getUserDirectory() const noexcept { return userDirectory; }

    /** The user directory of a product whose preferences name none: the company's
        folder, then the product's, in the user's music folder (empty when the
        music folder is unknown). Computed only: nothing is created. */
    static juce::File getDefaultUserDirectory (const ProjectInfo& info);

private:
    class ScopedChangeFromLua;

    // The tables of the objects being converted, outermost first.
    using ObjectPath = std::vector<const void*>;

    void installAddonMessages();
    void prepareState();
    void releaseState();
    void runUserScript (const juce::MemoryBlock& script, const juce::String& chunkName);
    void storeEngineCallbacks();
    DataTree buildAppTree();
    DataTree getTopLevelObject (const DefaultAppObject& object);

    // The object mirror (lua_object_mirror.cpp). The engine callbacks hold nodes by
    // value and look entries up again after converting: the Lua that a conversion
    // runs (messageLogged, metamethods) may unregister any entry meanwhile.
    DataTree luaObjectToTree (const lua::Object& object, const juce::String& name, bool registerObject,
                              ObjectPath& path);
    void registerPair (const DataTree& node, const lua::Object& object);
    void setNodePropertyFromLua (DataTree node, const juce::Identifier& name, const lua::Object& value);
    void setPropertyFromLua (juce::int64 id, const lua::Object& name, const lua::Object& value);
    lua::Object getPropertyForLua (juce::int64 id, const lua::Object& name);
    void childAddedFromLua (juce::int64 parentId, const lua::Object& key, const lua::Object& child);
    void childRemovedFromLua (juce::int64 parentId, juce::int64 childId);
    void replaceTopLevelFromLua (juce::int64 id, const lua::Object& newObject);
    void unregisterObjects (const DataTree& node, bool includeNode);
    bool isChangeFromLua (const DataTree& tree, const DataTree& child, const juce::Identifier& property) const;
    void mirrorChildAdded (DataTree& parent, DataTree& child);

    void propertyChanged (DataTree& tree, const juce::Identifier& property) override;
    void childAdded (DataTree& parent, DataTree& child) override;
    void childRemoved (DataTree& parent, DataTree& child, int index) override;

    // Declared before the state: the state's module loader reads through it.
    const ResourceModuleSource moduleSource;
    lua::State state;
    lua::Table connectModule;
    std::unordered_map<juce::int64, CallbackObject> objectsById;
    std::vector<DefaultAppObject> defaultAppObjects;
    DataTree appTree;
    ProjectInfo projectInfo;
    // Before the add-ons: the built-in ones are given it.
    juce::File userDirectory;
    // Before the add-ons, so that it is joined once they are gone: a job that an
    // add-on left running finishes first.
    WorkerThreadPool workerPool { 1 };
    // The destructor closes the state first, once every add-on dropped its Lua
    // references (luaStateWillReset): finalizers may still reach the add-ons then.
    Addons addons;
    ChangeFromLua changeFromLua;

    JUCE_DECLARE_NON_COPYABLE (LuaRuntime)
};
} // namespace tolvin
