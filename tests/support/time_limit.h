#pragma once

#include <chrono>
#include <functional>

namespace tolvin::test
{
/** Runs the task on a thread of its own and waits for it up to the limit.
    When it is still running then, nudge is called every 100 ms until the task
    ends, so a test of code that must not block fails rather than hangs: nudge
    must make the task end (unblock what it waits on, or end the process).
    Returns whether the task ended within the limit; its exception, if any,
    is rethrown. */
bool endsWithin (std::chrono::milliseconds limit, std::function<void()> task, const std::function<void()>& nudge);
} // namespace tolvin::test
