#pragma once

#include <lua.hpp>

#include <stdexcept>
#include <string>

namespace tolvin::lua
{
/** A Lua error that reached native code. what() is the full text ("sol: runtime
    error: ..."); message() is the Lua error text alone, which a native function
    raises again unchanged when the error passes back into Lua. */
class Error : public std::runtime_error
{
public:
    Error (std::string fullText, std::string luaMessage);

    /** The error text as Lua gave it, without the prefix. */
    const std::string& message() const noexcept { return luaMessage; }

private:
    std::string luaMessage;
};

/** The name of a load or call status: "runtime", "syntax", "memory", "handler", "file"... */
const char* statusName (int status) noexcept;

/** The error of a failed load or call whose error value is at index: "sol: ", the
    status name, " error" and, when the value is a string, ": " and the string. */
Error makeError (lua_State* L, int status, int index);

/** The message handler of protected calls: the error text followed by a Lua stack
    traceback; a value that is not a string gives a fixed text instead. */
int tracebackHandler (lua_State* L);

/** The panic handler of every state: throws an Error with the error text, so that
    an error outside any protected call still reaches the nearest native handler. */
int panicHandler (lua_State* L);
} // namespace tolvin::lua
