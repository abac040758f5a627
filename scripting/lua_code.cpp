#include "scripting/lua_code.h"

#include "foundation/logging.h"
#include "scripting/lua_call.h"
#include "scripting/lua_function.h"
#include "scripting/lua_snippet.h"
#include "scripting/lua_state.h"

#include <cmath>
#include <optional>
#include <tuple>

namespace tolvin
{
namespace
{
    // Lua levels above a print function: the "tolvin.print" wrapper, then the script.
    constexpr int scriptCallLevel = 2;

    constexpr const char* requireLoaderChunkName = "tolvin-require";

    // The module loader. Modules are found by their slash form ("a.b" -> "a/b") as
    // "a/b.lua" or "a/b/init.lua" through __tolvinLoadFile, and cached in
    // package.loaded as the table of all their results.
    constexpr const char* requireLoaderSource = R"lua(
local loadFile = __tolvinLoadFile
local compile = loadstring or load
local format, pack, unpack = string.format, table.pack, table.unpack

local function toSlashForm (path)
    if path:find ("[/\\]") then
        warn ("Path used in 'require' will not work on all platforms. "
              .. "Replace slashes with dots ('.'): '" .. path .. "'")
        path = path:gsub ("\\", "/")
    end
    path = path:gsub ("%.lua$", "")
    return (path:gsub ("%.", "/"))
end

local function loadModuleFile (path, displayPath, level)
    local text, err = loadFile (path)
    if err ~= nil then
        return nil, err
    end
    -- Text only: a crafted binary chunk can break the interpreter.
    local chunk, message = compile (text, path, "t")
    if not chunk then
        error (format ("Can't load Lua module: '%s':\n%s", displayPath, message), level)
    end
    return chunk
end

-- level counts from here: 3 is the code that called require or requireUncached.
local function loadUncached (path, slashPath, level)
    local chunk, err = loadModuleFile (slashPath .. ".lua", path, level + 1)
    if not chunk then
        chunk, err = loadModuleFile (slashPath .. "/init.lua", path, level + 1)
        if not chunk then
            error (format ("Can't find Lua module: '%s':\n%s", path, err), level)
        end
    end
    return chunk ()
end

function requireUncached (path, level)
    -- Not a tail call: the error levels count this function's frame.
    local results = pack (loadUncached (path, toSlashForm (path), (level or 2) + 1))
    return unpack (results, 1, results.n)
end

function require (path)
    local slashPath = toSlashForm (path)
    if package.loaded == nil then
        package.loaded = {}
    end
    local cached = package.loaded[slashPath]
    if cached == nil then
        cached = pack (loadUncached (path, slashPath, 3))
        package.loaded[slashPath] = cached
    end
    return unpack (cached, 1, cached.n)
end
)lua";

    void logFromLua (lua_State* L, LogLevel level)
    {
        lua_settop (L, 1); // an absent argument logs as nil
        std::size_t length = 0;
        const char* text = luaL_tolstring (L, 1, &length);
        lua_Debug caller {};
        spdlog::source_loc location;
        if (lua_getstack (L, scriptCallLevel, &caller) != 0 && lua_getinfo (L, "nSl", &caller) != 0)
            location = { caller.short_src, caller.currentline, caller.name != nullptr ? caller.name : "" };
        getLuaLogger().log (location, static_cast<spdlog::level::level_enum> (level), std::string_view (text, length));
        lua_settop (L, 0);
    }

    // load with the mode forced to text, whatever the caller asks for: a crafted binary
    // chunk can crash the interpreter. The original load is upvalue 1; an absent
    // environment stays absent, so the chunk still sees the globals.
    int loadTextOnly (lua_State* L)
    {
        // load's own argument checks, made here so that an error names load and the script's line.
        if (lua_isstring (L, 1) == 0)
            luaL_checktype (L, 1, LUA_TFUNCTION);
        luaL_optstring (L, 2, nullptr);

        constexpr int modeArgument = 3;
        if (lua_gettop (L) < modeArgument)
            lua_settop (L, modeArgument);
        lua_pushliteral (L, "t");
        lua_replace (L, modeArgument);
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_insert (L, 1);
        lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
        return lua_gettop (L);
    }

    void removeField (lua_State* L, const char* table, const char* field)
    {
        lua_getglobal (L, table);
        lua_pushnil (L);
        lua_setfield (L, -2, field);
        lua_pop (L, 1);
    }

    using ModuleText = std::tuple<std::optional<std::string>, std::optional<std::string>>;

    // What __tolvinLoadFile gives: the module's text, or nil and why it cannot be read.
    ModuleText readModuleText (const LuaModuleSource& source, const juce::String& path)
    {
        std::error_code error;
        auto text = source.read (path, error);
        if (error == std::errc::file_too_large)
            return { std::nullopt,
                     fmt::format ("{}: a Lua module holds at most {} bytes", error.message(), maxLuaModuleSize) };
        if (error)
            return { std::nullopt, error.message() };
        return { std::move (text), std::nullopt };
    }

    // The high-resolution counter in milliseconds gives both seeds: its scaled value and its fraction.
    std::string randomSeedScript()
    {
        const double counter = juce::Time::getMillisecondCounterHiRes();
        const auto whole = static_cast<std::uint64_t> (counter * 10000.0);
        const auto fraction = static_cast<std::uint64_t> ((counter - std::floor (counter)) * 100'000'000.0);
        return fmt::format ("math.randomseed({}, {})", whole, fraction);
    }
} // namespace

void LuaCode::openLibraries (lua_State* L)
{
    const luaL_Reg libraries[] = {
        { LUA_GNAME, luaopen_base },       { LUA_STRLIBNAME, luaopen_string },   { LUA_MATHLIBNAME, luaopen_math },
        { LUA_TABLIBNAME, luaopen_table }, { LUA_LOADLIBNAME, luaopen_package }, { LUA_COLIBNAME, luaopen_coroutine },
    };
    for (const auto& library : libraries)
    {
        luaL_requiref (L, library.name, library.func, 1);
        lua_pop (L, 1);
    }

    lua_getglobal (L, LUA_LOADLIBNAME);
    lua_pushnil (L);
    lua_setfield (L, -2, "loadlib");
    lua_pushnil (L);
    lua_setfield (L, -2, "cpath");
    lua_newtable (L);
    lua_setfield (L, -2, "searchers");
    lua_pop (L, 1);

    // Scripts reach files only through the resource finder, by require.
    removeField (L, LUA_GNAME, "dofile");
    removeField (L, LUA_GNAME, "loadfile");
    removeField (L, LUA_LOADLIBNAME, "searchpath");
    // Its output could not be loaded anyway.
    removeField (L, LUA_STRLIBNAME, "dump");

    lua_getglobal (L, "load");
    lua_pushcclosure (L, loadTextOnly, 1);
    lua_setglobal (L, "load");
}

void LuaCode::registerPrint (lua_State* L)
{
    const lua::StateView state (L);
    state.globals().rawSet ("__tolvin_print", lua::Function { [] (lua_State* S) { logFromLua (S, logInfo); } });
    state.globals().rawSet ("__tolvin_warn", lua::Function { [] (lua_State* S) { logFromLua (S, logWarn); } });
}

void LuaCode::registerCustomRequire (lua_State* L, const LuaModuleSource& source)
{
    const lua::StateView state (L);
    state.globals().rawSet ("__tolvinLoadFile", lua::Function { [&source] (const juce::String& path)
                                                                { return readModuleText (source, path); } });
    runLuaSnippet (L, requireLoaderChunkName, requireLoaderSource);
}

void LuaCode::initialiseState (lua_State* L, const LuaModuleSource& source)
{
    openLibraries (L);
    lua::runScript (L, randomSeedScript(), {});
    registerCustomRequire (L, source);
    const lua::StateView state (L);
    const auto require = state.globals().rawGet ("require");
    lua::call (require, "tolvin.print");
    lua::call (require, "tolvin.app");
}
} // namespace tolvin
