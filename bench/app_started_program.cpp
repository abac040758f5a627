/*
 * Starts a child process and keeps track of it until it is reaped. exitCode is the centre: it
 * polls without blocking and stores the result in status, and the other methods ask it before they
 * send a signal, because the id of a reaped process may already belong to another one.
 */
#include "bench/app_started_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; passing it on gives the child the same
// environment, DISPLAY included.
extern char** environ;

namespace tolvin::bench
{
StartedProgram::StartedProgram (const juce::File& program, const std::vector<std::string>& arguments,
                                const juce::File& output)
    : outputFile (output)
{
    const auto path = program.getFullPathName().toStdString();
    const auto outputPath = output.getFullPathName().toStdString();
    // These are pointers into path and arguments, which therefore must live until the spawn has
    // returned.
    std::vector<char*> argv { const_cast<char*> (path.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    // The child carries these out in order: standard output is opened first, then standard error
    // becomes a copy of it, so both share one file position and do not overwrite each other.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                        0600);
    ::posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    // The error number is returned, not left in errno.
    const auto failed = ::posix_spawn (&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    if (failed != 0)
        throw std::runtime_error ("cannot start " + path + ": " + std::strerror (failed));
}

StartedProgram::~StartedProgram()
{
    if (! exitCode().has_value())
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
    }
}

std::optional<int> StartedProgram::exitCode()
{
    int waitStatus = 0;
    // waitpid gives 0 while the child runs and its id just once after the end, so the result must
    // be kept. An exit with 3 gives 3, an end by SIGINT 128 + 2 = 130.
    if (! status.has_value() && ::waitpid (child, &waitStatus, WNOHANG) == child)
        status = WIFEXITED (waitStatus) ? WEXITSTATUS (waitStatus) : 128 + WTERMSIG (waitStatus);
    return status;
}

int StartedProgram::interruptAndWait (std::chrono::milliseconds limit)
{
    if (! exitCode().has_value())
        ::kill (child, SIGINT);
    return waitToEnd (limit);
}

int StartedProgram::waitToEnd (std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! exitCode().has_value())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (child, SIGKILL);
            int waitStatus = 0;
            ::waitpid (child, &waitStatus, 0);
            // Stored so that nobody waits for the reaped child again; a run cut off here reports
            // 137.
            status = 128 + SIGKILL;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // Both ways out of the loop have set status.
    return *status;
}

std::string StartedProgram::output() const
{
    auto lines = juce::StringArray::fromLines (outputFile.loadFileAsString().trim());
    // Of 35 lines the first 15 go; with 20 or fewer the count is not positive and none do.
    lines.removeRange (0, lines.size() - 20);
    return lines.joinIntoString ("\n").toStdString();
}
} // namespace tolvin::bench
