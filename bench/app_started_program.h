#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tolvin::bench
{
/** A program the benchmark started, its standard output and error in one
    file, so that a failed run can say what the program said. The program is
    killed and reaped when the object goes unless it ended before. */
class StartedProgram
{
public:
    /** Throws std::runtime_error when the program cannot be started. */
    StartedProgram (const juce::File& program, const std::vector<std::string>& arguments, const juce::File& output);
    ~StartedProgram();

    pid_t processId() const noexcept { return child; }

    /** The exit status once the program has ended, else nothing; a program
        ended by a signal gives 128 plus the signal's number, as a shell does. */
    std::optional<int> exitCode();

    /** Waits up to the limit for the program to end, after which it is
        killed; returns the exit status. */
    int waitToEnd (std::chrono::milliseconds limit);

    /** Asks the program to quit as Ctrl-C does, then waits as waitToEnd. */
    int interruptAndWait (std::chrono::milliseconds limit);

    /** The last lines (at most 20) that the program wrote so far. */
    std::string output() const;

private:
    pid_t child = -1;
    std::optional<int> status;
    juce::File outputFile;
    JUCE_DECLARE_NON_COPYABLE (StartedProgram)
};
} // namespace tolvin::bench
