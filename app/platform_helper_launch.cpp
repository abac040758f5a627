#include "app/helper_launch.h"

#include "foundation/launch_file.h"
#include "foundation/program_thread.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace tolvin
{
namespace
{
    constexpr const char* launchModeVariable = "TOLVIN_HELPER_LAUNCH";
    constexpr std::string_view directLaunch = "direct";
    constexpr const char* elevationProgram = "pkexec";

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

    const auto started = spawnProgram (words, mode == HelperLaunchMode::elevated, true);
    if (started.error != 0)
        return started.error;
    return std::unique_ptr<LaunchedHelper> (new LaunchedHelper (started.pid));
}

LaunchedHelper::LaunchedHelper (pid_t process) : pid (process), ending (std::make_shared<Ending>())
{
    // Reaped as soon as it ends, so no zombie stays; the exit code is what the
    // wait for the start reads.
    startProgramThread (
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
