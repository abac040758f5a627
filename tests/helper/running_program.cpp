/*
 * Starts a program as a child with this process's environment and keeps its ID until the child is
 * killed and reaped. The copying function gives tests an executable of their own, which they can
 * rename, replace or delete.
 */
#include "tests/helper/running_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

extern char** environ;

namespace tolvin::test
{
RunningProgram::RunningProgram (const juce::File& program, const std::vector<std::string>& arguments)
{
    const auto path = program.getFullPathName().toStdString();
    // These pointers lead into path and arguments, which both outlive the spawn call. The path
    // also serves as argv[0].
    std::vector<char*> argv { const_cast<char*> (path.c_str()) };
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    if (::posix_spawn (&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error ("Cannot start " + path);
}

RunningProgram::~RunningProgram()
{
    kill();
}

void RunningProgram::kill()
{
    // Makes the destructor harmless after an explicit kill(). It also keeps -1 from ::kill, where
    // it would address every process it may signal.
    if (child <= 0)
        return;
    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    // Once reaped, the ID may be given to another process, so it must not be signalled again.
    child = -1;
}

juce::File copyProgram (const juce::File& program, const juce::File& destination)
{
    if (! destination.getParentDirectory().createDirectory() || ! program.copyFileTo (destination)
        || ! destination.setExecutePermission (true))
        throw std::runtime_error ("Cannot copy " + program.getFullPathName().toStdString() + " to "
                                  + destination.getFullPathName().toStdString());
    return destination;
}
} // namespace tolvin::test
