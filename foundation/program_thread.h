#pragma once

#include "foundation/crash_handler.h"

#include <functional>
#include <thread>
#include <utility>

namespace tolvin
{
/** Starts a thread of the program: it takes its crash stack
    (giveThreadACrashStack), so that even a stack overflow on it leaves a crash
    report, then runs the function with the arguments, as std::thread would. */
template <typename Function, typename... Arguments>
std::thread startProgramThread (Function&& function, Arguments&&... arguments)
{
    return std::thread (
        [function = std::forward<Function> (function), ... arguments = std::forward<Arguments> (arguments)]() mutable
        {
            giveThreadACrashStack();
            std::invoke (std::move (function), std::move (arguments)...);
        });
}
} // namespace tolvin
