/*
 * Combines an entry count inside the process with a lock file held between processes. The first
 * entry takes the file outside the mutex while other threads wait on the condition variable;
 * afterwards they count themselves in or, if it failed, one of them tries the file next. Each
 * successful enter needs one exit, which ScopedEntry pairs up by remembering the result.
 */
#include "foundation/named_lock.h"

#include "foundation/file_helpers.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"

#include <utility>

namespace tolvin
{
namespace
{
    constexpr const char* preferencesLockFileName = "prefs.lock";

    std::error_code takeLockFileInItsFolder (const juce::File& file, std::chrono::milliseconds limit,
                                             LockFileHold& hold)
    {
        // An empty path would put the lock file at the root of the file system.
        if (file.getFullPathName().isEmpty() || createDirectoryRecursively (file.getParentDirectory()).failed())
            return std::make_error_code (std::errc::no_such_file_or_directory);

        std::error_code error;
        hold = takeLockFile (file, limit, error);
        return error;
    }
} // namespace

NamedLock::NamedLock (juce::String lockName, std::function<juce::File()> lockFileOfEntry)
    : name (std::move (lockName)), lockFile (std::move (lockFileOfEntry))
{
}

bool NamedLock::enter (std::chrono::milliseconds limit)
{
    // One deadline covers both waits: with a limit of 10000 ms, 3000 spent waiting for another
    // thread leave 7000 for the file.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock guard (mutex);
    // This value stands when the wait below runs out, and the path in the log line is then empty.
    std::error_code error = std::make_error_code (std::errc::timed_out);
    juce::File file;

    if (firstEntryEnded.wait_until (guard, deadline, [this] { return ! takingFile; }))
    {
        if (entries > 0)
        {
            ++entries;
            return true;
        }

        // The file is taken outside the mutex, so that leaving is never held up by the wait.
        takingFile = true;
        guard.unlock();
        file = lockFile();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        LockFileHold taken;
        // The remaining time is negative once the deadline has passed, so it is raised to zero.
        error = takeLockFileInItsFolder (file, std::max (left, std::chrono::milliseconds (0)), taken);
        guard.lock();

        // Cleared after a failure too, or the waiting threads would sit out their whole limit.
        takingFile = false;
        firstEntryEnded.notify_all();
        if (! error)
        {
            hold = std::move (taken);
            entries = 1;
            return true;
        }
    }

    const auto reason =
        error == std::errc::timed_out ? fmt::format ("still held after {} ms", limit.count()) : error.message();
    getGeneralLogger().error (
        fmt::format ("NamedLock: {} {} ({}): {}", lockNotTakenMessage, name, file.getFullPathName(), reason));
    return false;
}

void NamedLock::exit()
{
    const std::lock_guard guard (mutex);
    jassert (entries > 0);
    // The count is tested before it is lowered, so a surplus exit cannot make it negative where
    // jassert is compiled out.
    if (entries > 0 && --entries == 0)
        hold = {};
}

NamedLock::ScopedEntry::ScopedEntry (NamedLock& lockToEnter, std::chrono::milliseconds limit)
    : lock (lockToEnter), entered (lockToEnter.enter (limit))
{
}

NamedLock::ScopedEntry::~ScopedEntry()
{
    if (entered)
        lock.exit();
}

NamedLock& getPreferencesLock()
{
    // The path is looked up at each first entry, not when the lock is made.
    static NamedLock lock ("prefsLock",
                           [] { return childOfFolder (getCommonAppDataDirectory(), preferencesLockFileName); });
    return lock;
}
} // namespace tolvin
