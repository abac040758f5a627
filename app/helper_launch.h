#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

namespace tolvin
{
/** How the helper program is started. */
enum class HelperLaunchMode
{
    elevated, ///< through pkexec, which asks for the administrator's consent
    direct    ///< as a plain child of this process, with this process's rights (tests, development)
};

/** The mode TOLVIN_HELPER_LAUNCH asks for: "direct" starts the helper
    unprivileged, anything else (or nothing) through pkexec. */
HelperLaunchMode helperLaunchModeFromEnvironment();

/** A started helper: the process this program launched (pkexec, which turns
    into the helper once consent is given, or the helper itself), reaped by a
    thread of its own when it ends. */
class LaunchedHelper
{
public:
    /** Starts the helper with the caller ID as its one parameter: standard
        input and output on /dev/null, standard error shared (pkexec tells why
        it refused there), nothing else of this process's descriptors. Returns
        the process, or the error of the failed start. */
    static std::variant<std::unique_ptr<LaunchedHelper>, int> launch (HelperLaunchMode mode, const juce::File& helper,
                                                                      const std::string& callerId);

    /** The process does not end with this object; its reaper goes on alone. */
    ~LaunchedHelper();

    /** The launched process's ID. */
    pid_t processId() const noexcept { return pid; }

    /** Waits until a socket lies at the path (the helper is up) or the process
        has ended. Returns nothing for the socket, else the ended process's exit
        code (128 + the signal when a signal ended it). No time limit: pkexec
        waits for the person at the prompt, as long as it takes. */
    std::optional<int> waitUntilListeningOrEnded (const std::filesystem::path& socket) const;

    LaunchedHelper (const LaunchedHelper&) = delete;
    LaunchedHelper& operator= (const LaunchedHelper&) = delete;

private:
    struct Ending
    {
        std::atomic<bool> ended { false };
        std::atomic<int> exitCode { 0 };
    };

    explicit LaunchedHelper (pid_t process);

    pid_t pid;
    std::shared_ptr<Ending> ending;
};
} // namespace tolvin
