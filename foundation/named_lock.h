#pragma once

#include "foundation/platform_lock_file.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tolvin
{
/** Why a named lock was not entered. */
inline constexpr const char* lockNotTakenMessage = "Couldn't take interprocess lock";

/** A lock that excludes the other processes of every user of the machine,
    through the lock file that lockFile gives at each first entry. Inside the
    process it counts entries and excludes nothing: while it is held, entering
    again from any thread succeeds at once. A process that dies holding it
    releases it. Any thread. */
class NamedLock
{
public:
    /** How long an entry waits for another process before it gives up. */
    static constexpr std::chrono::milliseconds defaultLimit { 10'000 };

    /** name appears in the log line of a failed entry. */
    NamedLock (juce::String name, std::function<juce::File()> lockFile);

    /** Enters the lock: the first entry takes the lock file, waiting at most
        limit for another process (making the file and its folder when missing);
        later entries only count. Returns false, logging why on "general", when
        the lock could not be taken; the entry then does not count. */
    bool enter (std::chrono::milliseconds limit = defaultLimit);

    /** Leaves one entry; the last releases the lock file. */
    void exit();

    /** Enters the lock for a scope and leaves it at the scope's end when it was entered. */
    class ScopedEntry
    {
    public:
        explicit ScopedEntry (NamedLock& lockToEnter, std::chrono::milliseconds limit = defaultLimit);
        ~ScopedEntry();

        bool isEntered() const noexcept { return entered; }

        ScopedEntry (const ScopedEntry&) = delete;
        ScopedEntry& operator= (const ScopedEntry&) = delete;

    private:
        NamedLock& lock;
        const bool entered;
    };

    NamedLock (const NamedLock&) = delete;
    NamedLock& operator= (const NamedLock&) = delete;

private:
    const juce::String name;
    const std::function<juce::File()> lockFile;

    // A second thread's first entry waits for the first thread's rather than
    // taking the file twice. (A condition variable and not a timed mutex, whose
    // timed lock ThreadSanitizer does not see.)
    std::mutex mutex;
    std::condition_variable firstEntryEnded;
    bool takingFile = false; ///< guarded by mutex: a first entry is taking the lock file
    int entries = 0;         ///< guarded by mutex
    LockFileHold hold;       ///< guarded by mutex; held exactly while entries > 0
};

/** The process's "prefsLock", "prefs.lock" in the machine-wide folder, which
    every read and write of the preference files holds. */
NamedLock& getPreferencesLock();
} // namespace tolvin
