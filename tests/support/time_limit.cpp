/*
 * Runs a task through std::async and nudges it after a timeout until it ends.
 */
#include "tests/support/time_limit.h"

#include <future>

namespace tolvin::test
{
bool endsWithin (std::chrono::milliseconds limit, std::function<void()> task, const std::function<void()>& nudge)
{
    auto done = std::async (std::launch::async, std::move (task));
    // Kept before the nudging, so a late finish still counts as late.
    const auto inTime = done.wait_for (limit) == std::future_status::ready;

    while (done.wait_for (std::chrono::milliseconds (100)) != std::future_status::ready)
        nudge();

    done.get();
    return inTime;
}
} // namespace tolvin::test
