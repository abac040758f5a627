/*
 * Places an event in a time-sorted queue: one not earlier than the last is appended, another finds
 * its place by binary search.
 */
#include "engine/event_queue.h"

#include <algorithm>
#include <new>

namespace tolvin
{
bool insertEventSorted (EventQueue& queue, const Event& event) noexcept
{
    try
    {
        if (queue.empty() || queue.back().time <= event.time)
        {
            queue.push_back (event);
            return true;
        }

        // The search lands behind equal times: 5 put into 3, 5, 8 goes just before the 8.
        const auto later = std::upper_bound (queue.begin(), queue.end(), event.time,
                                             [] (std::int32_t time, const Event& e) { return time < e.time; });
        queue.insert (later, event);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
} // namespace tolvin
