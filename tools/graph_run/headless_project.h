#pragma once

#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "scripting/lua_addon.h"
#include "scripting/lua_runtime.h"

namespace tolvin::graph_run
{
/** A project script run headless, with what its audio nodes are made with:
    the program's own Lua modules and the script's folder (the container
    "script") for require, no user directory, and the project's resources
    with the builders the node libraries install. Message thread; not
    copyable. */
class HeadlessProject
{
public:
    /** Runs the script; a failure is logged on "lua" and leaves no audio tree. */
    HeadlessProject (const juce::File& scriptFile, const juce::MemoryBlock& script);

    /** The script's app.audio, or a null tree when the script failed. */
    DataTree getAudioTree() const;

    ProjectResources& getResources() noexcept { return resources; }

private:
    ResourceFinder finder;
    LuaRuntime runtime;
    ProjectResources resources;
    DataTree app;

    JUCE_DECLARE_NON_COPYABLE (HeadlessProject)
};
} // namespace tolvin::graph_run
