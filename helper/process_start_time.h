#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace tolvin
{
/** When the process started, in clock ticks after boot (field 22 of
    /proc/PID/stat); nothing when the process is gone or the record cannot be
    read. A process ID and its start time together name one process: a later
    process given the same ID starts later. exec keeps both. */
std::optional<std::uint64_t> getProcessStartTime (pid_t processId);
} // namespace tolvin
