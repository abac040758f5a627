#pragma once

#include <exception>
#include <new>

namespace tolvin
{
/** The text logged for an exception that carries no message. */
inline constexpr const char* unknownLuaExceptionText = "Unknown non-standard exception thrown from Lua";

/** Whether an error text reports native memory exhaustion ("bad allocation" or
    "std::bad_alloc"); Lua's own "not enough memory" does not count. */
bool isOutOfMemoryError (const char* text);

/** Formats an error text, logs it at error level on "lua" and applies "--quit-on-error". */
void reportLuaError (const char* text);

/** The handler of an exception with a message around a Lua call: reportLuaError of its text. */
void reportLuaException (const std::exception& exception);

/** The handler of any other exception around a Lua call: logs unknownLuaExceptionText. */
void reportUnknownLuaException();

/** Runs f with the two handlers above around it; Lua's own unwinding passes
    through, and running out of memory escapes as std::bad_alloc, as it does from
    callLuaSafely. Returns whether f completed without an exception. */
template <typename F>
bool runReportingLuaErrors (F&& f)
{
    try
    {
        f();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception& exception)
    {
        if (isOutOfMemoryError (exception.what()))
            throw std::bad_alloc();
        reportLuaException (exception);
    }
    catch (void*)
    {
        // Lua's own error unwinding passes through (the C++ build throws a pointer).
        throw;
    }
    catch (...)
    {
        reportUnknownLuaException();
    }
    return false;
}
} // namespace tolvin
