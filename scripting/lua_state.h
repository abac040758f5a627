#pragma once

#include "scripting/lua_reference.h"

namespace tolvin::lua
{
/** Sets up a new state as every state of the program is: the panic handler that
    turns an unprotected error into an Error exception. */
void applyDefaultSetup (lua_State* L);

/** A view over a state that someone else owns, with its globals table at hand. */
class StateView
{
public:
    explicit StateView (lua_State* state);

    /** The raw state. */
    lua_State* get() const noexcept { return L; }
    operator lua_State*() const noexcept { return L; }

    /** The table of global variables. */
    const Table& globals() const noexcept { return globalsTable; }
    /** The registry. */
    Table registry() const;

private:
    lua_State* L;
    Table globalsTable;
};

/** An owned state: standard allocator, warnings off, the default set-up and no
    libraries. Moving keeps the raw state; assigning a new state puts it in place
    before the old one is closed. */
class State
{
public:
    State();
    State (State&& other) noexcept;
    State& operator= (State&& other) noexcept;
    ~State();

    /** The raw state. */
    lua_State* get() const noexcept { return view->get(); }
    operator lua_State*() const noexcept { return get(); }
    /** The view over the state. */
    const StateView& operator*() const noexcept { return *view; }
    const StateView* operator->() const noexcept { return view.get(); }

private:
    std::unique_ptr<StateView> view;
    JUCE_DECLARE_NON_COPYABLE (State)
};
} // namespace tolvin::lua
