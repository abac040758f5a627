#pragma once

#include "scripting/lockfree_logger.h"
#include "scripting/lua_state.h"
#include "scripting/resource_module_source.h"

#include <memory>
#include <memory_resource>

namespace tolvin
{
/** The Lua state that event scripts of the audio graph share. Every allocation of
    the state comes from the engine's memory resource, never from the heap; an
    exhausted resource becomes Lua's memory error in the running call. print and
    warn write into the lock-free logger, which the message thread empties into
    "lua". Modules come through the replaced require over the resource finder; no
    native code is loaded and the debug library stays closed. The collector runs in
    generational mode. Built and destroyed on the message thread; used on the one
    thread that runs the event scripts. Not copyable. */
class LuaRealtime
{
public:
    /** Builds the state over memory and finder, which must outlive it. Errors in
        the set-up (the require of "tolvin.print" included) leave as exceptions. */
    LuaRealtime (std::pmr::memory_resource& memory, const ResourceFinder& finder);
    /** Closes the state; records still in the logger are discarded. */
    ~LuaRealtime();

    /** The view over the state. */
    const lua::StateView& getState() const noexcept { return *view; }
    /** The ring that print, warn and the event scripts' notices go to. */
    LockfreeLogger& getLogger() noexcept { return logger; }

private:
    static void* allocate (void* self, void* block, std::size_t oldSize, std::size_t newSize) noexcept;
    void registerPrint();
    void configureState();
    void close() noexcept;

    LockfreeLogger logger;
    const ResourceModuleSource moduleSource;
    std::pmr::memory_resource& memoryResource;
    lua_State* L = nullptr;
    std::unique_ptr<lua::StateView> view;

    JUCE_DECLARE_NON_COPYABLE (LuaRealtime)
};
} // namespace tolvin
