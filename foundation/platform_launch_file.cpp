#include "foundation/launch_file.h"

#include "foundation/program_thread.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tolvin
{
namespace
{
    // The desktop's opener for a file that is not a program, and for URLs.
    constexpr const char* documentOpener = "xdg-open";
    // The child keeps standard input, output and error; nothing else of ours.
    constexpr int firstDescriptorNotInherited = 3;
} // namespace

SpawnedProgram spawnProgram (const std::vector<std::string>& argumentVector, bool searchPath,
                             bool standardInputAndOutputToNull)
{
    std::vector<char*> argv;
    for (const auto& argument : argumentVector)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    if (standardInputAndOutputToNull)
    {
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np (&actions, firstDescriptorNotInherited);

    // The program starts with every signal at its default and none blocked,
    // whatever this process and the calling thread have set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t signals;
    sigfillset (&signals);
    posix_spawnattr_setsigdefault (&attributes, &signals);
    sigemptyset (&signals);
    posix_spawnattr_setsigmask (&attributes, &signals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const auto spawn = searchPath ? ::posix_spawnp : ::posix_spawn;
    const int error = spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return { 0, error };
    return { pid, 0 };
}

namespace
{
    std::optional<std::int32_t> spawnDetached (const std::vector<std::string>& argumentVector, bool searchPath)
    {
        const auto started = spawnProgram (argumentVector, searchPath, false);
        if (started.error != 0)
            return started.error;
        const pid_t pid = started.pid;

        // The caller does not wait, but the finished child must still be reaped.
        startProgramThread ([pid] { ::waitpid (pid, nullptr, 0); }).detach();
        return std::nullopt;
    }
} // namespace

// Linux form of the shell's "open" of a program or document: programs are
// spawned with an argument vector, documents go to the desktop's opener.
std::optional<std::int32_t> launchFile (const juce::File& file, const juce::StringArray& arguments)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return ENOENT;

    const auto path = file.getFullPathName().toStdString();

    if (::access (path.c_str(), X_OK) != 0)
        return spawnDetached ({ documentOpener, path }, true);

    std::vector<std::string> argumentVector { path };
    for (const auto& argument : arguments)
        argumentVector.push_back (argument.toStdString());

    return spawnDetached (argumentVector, false);
}

std::optional<std::int32_t> launchUrl (const juce::String& url)
{
    if (url.isEmpty() || url.startsWithChar ('-'))
        return EINVAL;
    return spawnDetached ({ documentOpener, url.toStdString() }, true);
}
} // namespace tolvin
