#include "foundation/platform_lock_file.h"

#include "foundation/program_thread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tolvin
{
namespace
{
    constexpr mode_t readableByEveryone = 0444;

    std::error_code lastError()
    {
        return { errno, std::generic_category() };
    }

    int flockRetryingInterrupts (int fd, int operation)
    {
        int result;
        while ((result = ::flock (fd, operation)) != 0 && errno == EINTR)
        {
        }
        return result;
    }

    // O_NONBLOCK keeps a FIFO put at the name from blocking the open; flock
    // itself is not affected by it.
    int openLockFile (const juce::File& file, std::error_code& error)
    {
        const int fd =
            ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0)
        {
            error = lastError();
            return -1;
        }

        struct stat status
        {
        };
        if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
        {
            error = std::make_error_code (std::errc::invalid_argument);
            ::close (fd);
            return -1;
        }

        // A strict umask would otherwise shut the other users out of the lock.
        if (status.st_uid == ::geteuid() && (status.st_mode & readableByEveryone) != readableByEveryone)
            ::fchmod (fd, (status.st_mode | readableByEveryone) & 07777);

        return fd;
    }

    struct Waiter
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false; ///< guarded by mutex
        int failure = 0;   ///< errno of a failed wait; guarded by mutex
    };

    // flock has no time limit, so a thread of its own waits on a second
    // descriptor of the same open description and the caller waits for that
    // thread as long as it may. A caller that gives up closes its descriptor;
    // when the waiter gets the lock later and closes its own, the description
    // is gone and the lock with it, so an abandoned wait never keeps the lock.
    bool waitForLock (int fd, std::chrono::milliseconds limit, std::error_code& error)
    {
        const int waiterFd = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
        if (waiterFd < 0)
        {
            error = lastError();
            return false;
        }

        auto waiter = std::make_shared<Waiter>();
        try
        {
            startProgramThread (
                [waiter, waiterFd]
                {
                    const int failure = flockRetryingInterrupts (waiterFd, LOCK_EX) == 0 ? 0 : errno;
                    ::close (waiterFd);
                    const std::lock_guard lock (waiter->mutex);
                    waiter->done = true;
                    waiter->failure = failure;
                    waiter->finished.notify_one();
                })
                .detach();
        }
        catch (const std::system_error& failure)
        {
            ::close (waiterFd);
            error = failure.code();
            return false;
        }

        std::unique_lock lock (waiter->mutex);
        if (! waiter->finished.wait_for (lock, limit, [&waiter] { return waiter->done; }))
        {
            error = std::make_error_code (std::errc::timed_out);
            return false;
        }
        if (waiter->failure != 0)
        {
            error.assign (waiter->failure, std::generic_category());
            return false;
        }
        return true;
    }
} // namespace

LockFileHold::LockFileHold (LockFileHold&& other) noexcept : fd (std::exchange (other.fd, -1)) {}

LockFileHold& LockFileHold::operator= (LockFileHold&& other) noexcept
{
    LockFileHold old (std::move (*this));
    fd = std::exchange (other.fd, -1);
    return *this;
}

// Closing the last descriptor of the open description releases the lock.
LockFileHold::~LockFileHold()
{
    if (fd >= 0)
        ::close (fd);
}

// Linux form of the lock file: flock(2), whose lock belongs to the open
// description rather than to the file's owner, so every user's process
// excludes every other's.
LockFileHold takeLockFile (const juce::File& file, std::chrono::milliseconds limit, std::error_code& error)
{
    error.clear();
    const int fd = openLockFile (file, error);
    if (fd < 0)
        return {};

    LockFileHold hold (fd);
    if (flockRetryingInterrupts (fd, LOCK_EX | LOCK_NB) == 0)
        return hold;
    if (errno != EWOULDBLOCK)
    {
        error = lastError();
        return {};
    }
    if (! waitForLock (fd, limit, error))
        return {};
    return hold;
}
} // namespace tolvin
