#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace tolvin::test
{
/** A program started as a child process, killed and reaped when the object
    goes unless it was before. */
class RunningProgram
{
public:
    /** Throws std::runtime_error when the program cannot be started. */
    RunningProgram (const juce::File& program, const std::vector<std::string>& arguments);
    ~RunningProgram();

    pid_t processId() const noexcept { return child; }

    /** Kills the process and reaps it, so that its process ID names nothing. */
    void kill();

private:
    pid_t child = -1;
    JUCE_DECLARE_NON_COPYABLE (RunningProgram)
};

/** Copies the program to the destination (its folder made as needed) as an
    executable file; returns the destination. Throws when the copy fails. */
juce::File copyProgram (const juce::File& program, const juce::File& destination);
} // namespace tolvin::test
