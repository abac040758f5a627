#pragma once

#include "scripting/lua_addon.h"
#include "scripting/project_info.h"

namespace tolvin
{
/** Gives scripts the table info of "tolvin.app": the project's name, companyName,
    bundleIdentifier and version, and the build's buildTime, buildSourceId and
    engineVersion. */
class AppInfoAddon : public LuaAddon
{
public:
    explicit AppInfoAddon (ProjectInfo info) : projectInfo (std::move (info)) {}

    /** Sets app.info afresh in the state. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;

private:
    ProjectInfo projectInfo;
};
} // namespace tolvin
