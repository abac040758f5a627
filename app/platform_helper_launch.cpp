#include "app/helper_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tolvin
{
namespace
{
    constexpr const char* launchModeVariable = "TOLVIN_HELPER_LAUNCH";
    constexpr std::string_view directLaunch = "direct";
    constexpr const char* elevationProgram = "pkexec";

    // Standard error stays shared with this process; every other descriptor closes.
    constexpr int firstDescriptorNotInherited = 3;
    // The exit code of a child that a signal ended, as shells count it.
    constexpr int signalExitBase = 128;

    constexpr auto startPollInterval = std::chrono::milliseconds (10);

    int exitCodeOf (int waitStatus)
    {
        if (WIFSIGNALED (waitStatus))
            return signalExitBase + WTERMSIG (waitStatus);
        return WEXITSTATUS (waitStatus);
    }

    bool isSocket (const std::filesystem::path& path)
    {
        struct stat status
        {
        };
        return ::lstat (path.c_str(), &status) == 0 && S_ISSOCK (status.st_mode);
    }
} // namespace

HelperLaunchMode helperLaunchModeFromEnvironment()
{
    const char* value = std::getenv (launchModeVariable);
    return value != nullptr && value == directLaunch ? HelperLaunchMode::direct : HelperLaunchMode::elevated;
}

// Linux form of the elevated shell start: pkexec when elevation is asked for,
// else a plain spawn; either way an argument vector that no shell reads.
std::variant<std::unique_ptr<LaunchedHelper>, int>
LaunchedHelper::launch (HelperLaunchMode mode, const juce::File& helper, const std::string& callerId)
{
    std::vector<std::string> words;
    if (mode == HelperLaunchMode::elevated)
        words.emplace_back (elevationProgram);
    words.push_back (helper.getFullPathName().toStdString());
    words.push_back (callerId);

    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, firstDescriptorNotInherited);

    // The helper starts with every signal at its default and none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t signals;
    sigfillset (&signals);
    posix_spawnattr_setsigdefault (&attributes, &signals);
    sigemptyset (&signals);
    posix_spawnattr_setsigmask (&attributes, &signals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const auto spawn = mode == HelperLaunchMode::elevated ? ::posix_spawnp : ::posix_spawn;
    const int error = spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (error != 0)
        return error;
    return std::unique_ptr<LaunchedHelper> (new LaunchedHelper (pid));
}

LaunchedHelper::LaunchedHelper (pid_t process) : pid (process), ending (std::make_shared<Ending>())
{
    // Reaped as soon as it ends, so no zombie stays; the exit code is what the
    // wait for the start reads.
    std::thread (
        [process, state = ending]
        {
            int status = 0;
            while (::waitpid (process, &status, 0) < 0 && errno == EINTR)
            {
            }
            state->exitCode = exitCodeOf (status);
            state->ended = true;
        })
        .detach();
}

LaunchedHelper::~LaunchedHelper() = default;

std::optional<int> LaunchedHelper::waitUntilListeningOrEnded (const std::filesystem::path& socket) const
{
    for (;;)
    {
        if (isSocket (socket))
            return std::nullopt;
        if (ending->ended)
            return ending->exitCode.load();
        std::this_thread::sleep_for (startPollInterval);
    }
}
} // namespace tolvin
