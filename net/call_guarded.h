#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace tolvin
{
/** Logs an exception caught from a callback on "cloud" at error level: "{label}
    threw: {message}", or "{label} threw an unknown exception.". Call it from a
    catch block only. */
void logCallbackException (std::string_view label, std::exception_ptr thrown);

/** Calls the callable and keeps whatever it throws from going further: the
    exception is logged with the label ("Http completion", "Http write") and
    swallowed. Returns true when the callable returned normally. */
template <typename Callable>
bool callGuarded (std::string_view label, Callable&& callable) noexcept
{
    try
    {
        std::forward<Callable> (callable)();
        return true;
    }
    catch (...)
    {
        logCallbackException (label, std::current_exception());
        return false;
    }
}
} // namespace tolvin
