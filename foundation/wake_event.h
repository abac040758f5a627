#pragma once

#include <semaphore.h>

#include <atomic>
#include <chrono>

namespace tolvin
{
/** An auto-reset wake-up for one waiting thread. Signals that arrive while
    nobody waits are kept (several collapse into one), so a signal sent just
    before the wait starts is never lost. Signalling takes no lock and never
    blocks, so any thread may signal, the audio thread included. */
class WakeEvent
{
public:
    WakeEvent() noexcept;
    ~WakeEvent();

    /** Wakes the waiter, or the next wait when nobody waits yet. */
    void signal() noexcept;

    /** Waits until signalled or until the time-out passes, and consumes the
        signal; it watches for a few microseconds before it sleeps. A negative
        time-out waits without limit. Returns true when signalled. Only one
        thread may wait at a time. */
    bool wait (std::chrono::nanoseconds timeout) noexcept;

    /** Waits without limit until signalled, and consumes the signal. */
    void wait() noexcept { wait (std::chrono::nanoseconds (-1)); }

    WakeEvent (const WakeEvent&) = delete;
    WakeEvent& operator= (const WakeEvent&) = delete;

private:
    void spinBriefly (std::chrono::nanoseconds timeout) const noexcept;

    // The semaphore holds one count exactly while a signal is set and not yet
    // taken by a waiter; signals sent meanwhile add nothing.
    std::atomic<bool> signalled { false };
    sem_t semaphore;
};
} // namespace tolvin
