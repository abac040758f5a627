#include "scripting/lua_state.h"

#include "scripting/lua_error.h"

#include <new>

namespace tolvin::lua
{
namespace
{
    Table pushedTable (lua_State* L)
    {
        return Table (Object::pop (L));
    }
} // namespace

void applyDefaultSetup (lua_State* L)
{
    lua_atpanic (L, panicHandler);
}

StateView::StateView (lua_State* state) : L (state)
{
    lua_pushglobaltable (L);
    globalsTable = pushedTable (L);
}

Table StateView::registry() const
{
    lua_pushvalue (L, LUA_REGISTRYINDEX);
    return pushedTable (L);
}

State::State()
{
    // luaL_newstate: the standard allocator, with warnings off.
    lua_State* L = luaL_newstate();
    if (L == nullptr)
        throw std::bad_alloc();
    applyDefaultSetup (L);
    try
    {
        view = std::make_unique<StateView> (L);
    }
    catch (...)
    {
        lua_close (L);
        throw;
    }
}

State::State (State&& other) noexcept : view (std::move (other.view)) {}

State& State::operator= (State&& other) noexcept
{
    // The old state ends up in other and closes with it, after this one holds the new.
    std::swap (view, other.view);
    return *this;
}

State::~State()
{
    if (view == nullptr)
        return;
    lua_State* L = view->get();
    view.reset(); // the globals reference goes before the state
    lua_close (L);
}
} // namespace tolvin::lua
