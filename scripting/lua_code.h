#pragma once

#include "scripting/lua_module_source.h"

#include <lua.hpp>

namespace tolvin
{
/** The preparation that every Lua state of the program gets. */
struct LuaCode
{
    /** Opens base, string, math, table, package and coroutine as globals. Nothing can
        load native code: package.loadlib, package.cpath and the package searchers
        are removed (modules come only through the replaced require). Nothing reaches
        files either: dofile, loadfile and package.searchpath are removed. load takes
        text chunks only, whatever its mode argument, and string.dump is removed. */
    static void openLibraries (lua_State* L);

    /** Installs "__tolvin_print" and "__tolvin_warn": each logs its argument's text on
        "lua" (info, warn) with the script position two call levels up. */
    static void registerPrint (lua_State* L);

    /** Installs "__tolvinLoadFile", "requireUncached" and the replaced require, which
        read modules from source; source must outlive the state. */
    static void registerCustomRequire (lua_State* L, const LuaModuleSource& source);

    /** The project state's preparation after registerPrint: libraries, random seed,
        module loader, then require "tolvin.print" and "tolvin.app". A failure throws
        lua::Error. */
    static void initialiseState (lua_State* L, const LuaModuleSource& source);
};
} // namespace tolvin
