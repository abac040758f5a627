#include "scripting/lua_realtime.h"

#include "foundation/logging.h"
#include "scripting/lua_call.h"
#include "scripting/lua_code.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tolvin
{
namespace
{
    // Lua's own objects ask no more (its largest member types are 8 bytes wide).
    constexpr std::size_t luaBlockAlignment = 8;

    constexpr const char* generationalCollection = "collectgarbage('generational', 10, 50)";

    // Writes the text of argument 1 (a string, a number as its text, anything else as
    // tostring gives it) into the logger of upvalue 1. Touches only Lua's own memory.
    template <LogLevel level>
    int logToRing (lua_State* L)
    {
        auto& logger = *static_cast<LockfreeLogger*> (lua_touserdata (L, lua_upvalueindex (1)));
        lua_settop (L, 1);
        logger.log (static_cast<std::uint8_t> (level), luaL_tolstring (L, 1, nullptr));
        lua_settop (L, 0);
        return 0;
    }
} // namespace

LuaRealtime::LuaRealtime (std::pmr::memory_resource& memory, const ResourceFinder& finder)
    : moduleSource (finder), memoryResource (memory), L (lua_newstate (allocate, this))
{
    if (L == nullptr)
        throw std::bad_alloc();
    try
    {
        lua::applyDefaultSetup (L);
        view = std::make_unique<lua::StateView> (L);
        registerPrint();
        configureState();
        lua_gc (L, LUA_GCCOLLECT);
    }
    catch (...)
    {
        close();
        throw;
    }
}

LuaRealtime::~LuaRealtime()
{
    close();
}

void LuaRealtime::close() noexcept
{
    view.reset(); // its references go before the state
    lua_close (L);
    L = nullptr;
}

void* LuaRealtime::allocate (void* self, void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    auto& memory = static_cast<LuaRealtime*> (self)->memoryResource;
    // A null block comes with Lua's type code as its old size.
    const bool hasBlock = block != nullptr && oldSize != 0;
    if (newSize == 0)
    {
        if (hasBlock)
            memory.deallocate (block, oldSize, luaBlockAlignment);
        return nullptr;
    }
    try
    {
        // Never grown in place: the resource has no such operation.
        void* result = memory.allocate (newSize, luaBlockAlignment);
        if (hasBlock)
        {
            std::memcpy (result, block, std::min (oldSize, newSize));
            memory.deallocate (block, oldSize, luaBlockAlignment);
        }
        return result;
    }
    catch (const std::bad_alloc&)
    {
        // Lua raises its memory error in the running call (after an emergency
        // collection); a C++ exception must not cross Lua's own frames.
        return nullptr;
    }
}

void LuaRealtime::registerPrint()
{
    const auto install = [this] (const char* name, lua_CFunction function)
    {
        lua_pushlightuserdata (L, &logger);
        lua_pushcclosure (L, function, 1);
        lua_setglobal (L, name);
    };
    install ("__tolvin_print", logToRing<logInfo>);
    install ("__tolvin_warn", logToRing<logWarn>);
}

void LuaRealtime::configureState()
{
    LuaCode::openLibraries (L);
    LuaCode::registerCustomRequire (L, moduleSource);
    lua::call (view->globals().rawGet ("require"), "tolvin.print");
    lua::runScript (L, generationalCollection, {});
}
} // namespace tolvin
