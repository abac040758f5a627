#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>

namespace tolvin
{
/** The executable a process runs, or why it could not be told. */
struct ProcessImagePath
{
    /** The executable's real path; empty on error. */
    juce::File executable;
    /** The system error (errno) of the failing step; 0 on success. */
    int errorCode = 0;
    /** A short text naming the failing step; empty on success. */
    std::string failedStep;

    bool succeeded() const noexcept { return errorCode == 0; }
};

/** The executable of the process, from /proc/PID/exe. Only an executable that
    still lies at its path counts: one deleted or replaced since the process
    started it (the kernel then shows " (deleted)" behind the path) fails, as
    its path would name other bytes than the ones that run. */
ProcessImagePath getProcessImagePath (pid_t processId);
} // namespace tolvin
