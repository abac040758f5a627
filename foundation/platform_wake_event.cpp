#include "foundation/wake_event.h"

#include <cerrno>
#include <ctime>

namespace tolvin
{
namespace
{
    timespec deadlineAfter (std::chrono::nanoseconds timeout) noexcept
    {
        constexpr long nanosecondsPerSecond = 1'000'000'000;
        timespec deadline {};
        clock_gettime (CLOCK_MONOTONIC, &deadline);
        const auto total = static_cast<long long> (deadline.tv_nsec) + timeout.count();
        deadline.tv_sec += static_cast<time_t> (total / nanosecondsPerSecond);
        deadline.tv_nsec = static_cast<long> (total % nanosecondsPerSecond);
        return deadline;
    }

    bool takeCount (sem_t& semaphore, std::chrono::nanoseconds timeout) noexcept
    {
        if (timeout.count() == 0)
            return sem_trywait (&semaphore) == 0;

        if (timeout.count() < 0)
        {
            while (sem_wait (&semaphore) != 0)
                if (errno != EINTR)
                    return false;
            return true;
        }

        const auto deadline = deadlineAfter (timeout);
        while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &deadline) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
} // namespace

WakeEvent::WakeEvent() noexcept
{
    sem_init (&semaphore, 0, 0);
}

WakeEvent::~WakeEvent()
{
    sem_destroy (&semaphore);
}

void WakeEvent::signal() noexcept
{
    if (! signalled.exchange (true, std::memory_order_acq_rel))
        sem_post (&semaphore);
}

bool WakeEvent::wait (std::chrono::nanoseconds timeout) noexcept
{
    if (! takeCount (semaphore, timeout))
        return false;

    // Acquiring here makes whatever the signallers published before their
    // signal visible to the waiter.
    signalled.exchange (false, std::memory_order_acq_rel);
    return true;
}
} // namespace tolvin
