/*
 * Lets threads sleep until signalled, with a flag and a semaphore that work as a pair. A signal
 * posts only when it turns the flag on, and a wait clears the flag only after taking the count, so
 * signals that come before the clearing merge into one wake-up and the count never passes one. A
 * wait with a non-zero timeout spins on the flag before it turns to the semaphore.
 */
#include "foundation/wake_event.h"

#include "foundation/cpu_pause.h"

#include <algorithm>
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
        // Carries whole seconds over: 900,000,000 ns plus a timeout of 300,000,000 gives
        // 1,200,000,000, so one second is added and 200,000,000 stays, within the range a timespec
        // must keep.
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

        // The deadline is absolute and computed once, so a wait resumed after an interruption does
        // not start its timeout anew.
        const auto deadline = deadlineAfter (timeout);
        while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &deadline) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
} // namespace

void WakeEvent::spinBriefly (std::chrono::nanoseconds timeout) const noexcept
{
    // Busy threads hand work to each other faster than a sleep and a wake-up
    // take, so a wait watches for a signal for a few microseconds first.
    constexpr std::chrono::nanoseconds spinTime = std::chrono::microseconds (20);
    constexpr int checksPerClockRead = 64;
    const auto until =
        std::chrono::steady_clock::now() + (timeout.count() > 0 ? std::min (timeout, spinTime) : spinTime);

    for (;;)
    {
        for (int i = 0; i < checksPerClockRead; ++i)
        {
            // Merely a hint to stop spinning: the semaphore decides the wait, so relaxed order is
            // enough.
            if (signalled.load (std::memory_order_relaxed))
                return;
            cpuPause();
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
    }
}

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
    if (timeout.count() != 0)
        spinBriefly (timeout);

    if (! takeCount (semaphore, timeout))
        return false;

    // Acquiring here makes whatever the signallers published before their
    // signal visible to the waiter.
    signalled.exchange (false, std::memory_order_acq_rel);
    return true;
}
} // namespace tolvin
