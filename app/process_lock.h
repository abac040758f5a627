#pragma once

#include "foundation/platform_lock_file.h"

#include <chrono>

namespace tolvin
{
/** "TolvinVeskProcessLock": held by the running instance for as long as its
    application object lives, so a new start waits for a previous instance
    that is still closing. Per user: the lock file lies in the instance folder. */
class ProcessLock
{
public:
    /** How long a start waits for the previous instance before going on. */
    static constexpr std::chrono::milliseconds defaultLimit { 30'000 };

    /** Takes the lock, waiting at most limit; when it is not taken by then a
        warning goes to "general" and the program goes on without it. */
    explicit ProcessLock (std::chrono::milliseconds limit = defaultLimit);

    /** Whether the lock was taken. */
    bool isEntered() const noexcept { return hold.holds(); }

    ProcessLock (const ProcessLock&) = delete;
    ProcessLock& operator= (const ProcessLock&) = delete;

private:
    LockFileHold hold;
};
} // namespace tolvin
