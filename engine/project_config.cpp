#include "engine/project_config.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/resource_finder.h"
#include "scripting/call_lua_safely.h"
#include "scripting/lua_call.h"
#include "scripting/lua_code.h"
#include "scripting/lua_error_report.h"
#include "scripting/lua_require.h"
#include "scripting/lua_state.h"
#include "scripting/lua_value_conversion.h"
#include "scripting/resource_module_source.h"

namespace tolvin
{
namespace
{
    constexpr const char* defaultCompanyName = "Tolvin Engine Snippets";
    constexpr const char* defaultBundleIdentifier = "app.engine.snippet";
    constexpr const char* defaultVersion = "0.0.0";
    constexpr const char* verifierModule = "tolvin.engine.config";

    ProjectInfo makeDefaultInfo (const juce::String& name)
    {
        return { name, name, defaultCompanyName, defaultBundleIdentifier, defaultVersion };
    }

    // Runs the text as one chunk and gives its first result (nil when it has none);
    // a failure to load or run throws lua::Error.
    lua::Object runChunk (lua_State* L, std::string_view text, const juce::String& name)
    {
        const lua::StackGuard guard (L);
        const auto chunkName = lua::chunkNameFor (text, name.toStdString());
        // Text only: a crafted binary chunk can break the interpreter.
        if (const auto status = luaL_loadbufferx (L, text.data(), text.size(), chunkName.c_str(), "t");
            status != LUA_OK)
            throw lua::makeError (L, status, -1);
        return lua::call (lua::Object::pop (L));
    }

    // The verify function of the checking module; nil when the module cannot be
    // had, which is reported like any Lua error and leaves the text unverified.
    lua::Object findVerifier (const lua::StateView& state)
    {
        try
        {
            const auto module = requireLuaModule (state, verifierModule);
            if (module.type() == lua::Type::table)
                return module.get ("verify");
        }
        catch (const lua::Error& error)
        {
            reportLuaException (error);
        }
        return {};
    }

    int lengthOperator (lua_State* L)
    {
        lua_len (L, 1);
        return 1;
    }

    // The string elements 1 to #list, as files below the folder; others are skipped.
    std::vector<juce::File> readFactoryContent (const lua::Object& list, const juce::File& folder)
    {
        std::vector<juce::File> files;
        if (list.type() != lua::Type::table)
            return files;

        lua_State* L = list.state();
        lua_pushcfunction (L, lengthOperator);
        const auto length = lua::call (lua::Object::pop (L), list);
        if (! length.is<lua_Integer>())
            return files;

        const lua::Table elements (list);
        for (lua_Integer index = 1; index <= length.as<lua_Integer>(); ++index)
            if (const auto element = elements.getAs<juce::String> (index))
                files.push_back (folder.getChildFile (*element));
        return files;
    }

    void readFields (const lua::Table& config, const std::optional<juce::File>& folder, ParsedProjectConfig& result)
    {
        const auto readText = [&config] (const char* key, juce::String& field)
        { field = config.getAs<juce::String> (key).value_or (field); };
        auto& info = result.info;
        readText ("root", info.root);
        readText ("name", info.name);
        readText ("companyName", info.companyName);
        readText ("bundleIdentifier", info.bundleIdentifier);
        readText ("version", info.version);

        const bool isEffect = ! config.getAs<bool> (ids::isSynth.toString()).value_or (true);
        const auto audioIO = luaToVar (config.get (ids::audioIO.toString()));
        result.audioIO = parseAudioIOConfig (var::ArrayMap::fromVar (audioIO), isEffect);

        if (folder)
            result.factoryContent = readFactoryContent (config.get ("factoryContent"), *folder);
    }
} // namespace

std::optional<ParsedProjectConfig> parseProjectConfig (std::string_view text, const juce::String& name,
                                                       const std::optional<juce::File>& folder)
{
    ParsedProjectConfig result;
    result.info = makeDefaultInfo (name);

    if (folder && text.find (projectConfigHeader) == std::string_view::npos)
    {
        luaWarning ("Project config not recognized: running as a prototype.");
        result.prototypeMark = 1;
        result.isPrototype = true;
        return result;
    }

    // No containers of its own: only the reserved "embedded" one answers require,
    // so a configuration reaches the engine's modules alone.
    const ResourceFinder finder ({}, true);
    const ResourceModuleSource modules (finder);
    const lua::State state;
    try
    {
        LuaCode::registerPrint (state);
        LuaCode::initialiseState (state, modules);

        const auto returned = runChunk (state, text, name);
        if (returned.type() != lua::Type::table)
        {
            luaError ("Project config does not return a table: {}", name);
            return std::nullopt;
        }

        const lua::Table config (returned);
        if (! callLuaSafely (findVerifier (*state), config))
            luaWarning ("Project config not verified.");

        readFields (config, folder, result);
        return result;
    }
    catch (const lua::Error& error)
    {
        // Also a metamethod of the returned table that fails while it is read.
        reportLuaException (error);
        luaError ("Project config contains an error: {}", name);
    }
    return std::nullopt;
}
} // namespace tolvin
