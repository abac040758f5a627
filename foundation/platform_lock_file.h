#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <system_error>

namespace tolvin
{
/** The exclusive lock of a lock file, held through the file's open
    description: it ends when the hold goes, and with the holding process,
    however that ends. Move-only. */
class LockFileHold
{
public:
    LockFileHold() = default;
    explicit LockFileHold (int descriptor) noexcept : fd (descriptor) {}
    LockFileHold (LockFileHold&& other) noexcept;
    LockFileHold& operator= (LockFileHold&& other) noexcept;
    ~LockFileHold();

    /** Whether the lock is held. */
    bool holds() const noexcept { return fd >= 0; }

    LockFileHold (const LockFileHold&) = delete;
    LockFileHold& operator= (const LockFileHold&) = delete;

private:
    int fd = -1;
};

/** Takes the exclusive lock of the file, waiting at most limit while another
    process holds it (timed_out then). The file, in an existing folder, is made
    when missing and readable by every user, since any user's process may take
    the lock next; it is opened for reading only, so a lock file made by another
    user serves as well, and a link or anything but a regular file at its name
    is refused. On failure the hold holds nothing and error says why. */
LockFileHold takeLockFile (const juce::File& file, std::chrono::milliseconds limit, std::error_code& error);
} // namespace tolvin
