/*
 * Gathers the project's identity and the build constants in one table and sets it as "info" in
 * "tolvin.app" before the user script runs.
 */
#include "scripting/app_info_addon.h"

#include "foundation/build_info.h"
#include "scripting/lua_require.h"

#include <optional>

namespace tolvin
{
namespace
{
    // A build constant left empty counts as absent: it reads as nil.
    std::optional<const char*> buildConstant (const char* text)
    {
        if (text == nullptr || *text == 0)
            return std::nullopt;
        return text;
    }
} // namespace

void AppInfoAddon::beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock&)
{
    const auto app = requireLuaModule (state, "tolvin.app");
    // Room for 0 list items and 7 named fields, four from the project and three from the build.
    const auto info = lua::Table::create (state, 0, 7);
    info.rawSet ("name", projectInfo.name);
    info.rawSet ("companyName", projectInfo.companyName);
    info.rawSet ("bundleIdentifier", projectInfo.bundleIdentifier);
    info.rawSet ("version", projectInfo.version);
    // A nullopt stores no field, so pairs over info skips it.
    info.rawSet ("buildTime", buildConstant (build::timestamp));
    info.rawSet ("buildSourceId", buildConstant (build::commitId));
    info.rawSet ("engineVersion", buildConstant (build::engineVersion));
    app.set ("info", info);
}
} // namespace tolvin
