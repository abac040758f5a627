#pragma once

#include "app/helper_launch.h"
#include "foundation/code_signature.h"
#include "foundation/helper_rpc_endpoint.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tolvin
{
/** The result of the helper client's operations. */
enum HelperStatus : int
{
    helperOk = 0,
    /** The helper cannot be reached: no socket path, no answer to the pings,
        a server that is not the helper, or a call that failed. */
    helperUnreachable = 3,
    /** The helper refused or could not run the program, or it did not end within 24 hours. */
    helperRefusedProgram = 4,
    /** The person declined the administrator prompt while the helper was being started. */
    helperElevationDeclined = 5,
    /** The helper could not be started otherwise (its own signature check
        included), the program ended with a non-zero exit code, or an uninstall
        package's folder could not be deleted afterwards. */
    helperFailed = 6
};

/** What a program run through the helper gave: the client's status and, when
    the helper answered, its Execute result (0, the refusal 1 to 8, or the exit
    code plus 9). */
struct HelperRunResult
{
    int status;
    std::optional<std::int32_t> executeResult;
};

/** Where the helper lies, how it is started and under which caller ID. */
struct HelperClientSettings
{
    /** The helper program, checked against trust before it is started. */
    juce::File helperFile;
    CodeSignatureTrust trust;
    HelperLaunchMode launch;
    /** Names the helper's endpoint; must pass isValidHelperCallerId. */
    std::string callerId;
};

/** The settings of this program: "bin/tolvin-vesk-helper" beside the running
    executable, the running program's trust, the launch mode
    TOLVIN_HELPER_LAUNCH asks for and a fresh caller ID of the current user. */
HelperClientSettings helperClientSettingsForThisProgram();

/** Starts the privileged helper once, talks to it and has it run programs.
    Every operation blocks its thread until it ends; any thread. Starting,
    binding and pinging are serialised, so threads that need the helper at the
    same time start it once; once bound, calls run side by side. */
class HelperClient
{
public:
    explicit HelperClient (HelperClientSettings settings);

    /** Tells a started and bound helper to shut down (the outcome is ignored). */
    ~HelperClient();

    /** Makes sure the helper runs and answers: verifies and starts it unless a
        start succeeded before, finds its socket, then pings up to 41 times 250 ms
        apart, stopping early at an answer or a refusal. Once bound, returns at
        once without pinging. Returns helperOk or a failure status. */
    int ensureRunning();

    /** Runs the program (its full path) with the arguments through the helper
        and waits until the helper answers, after the program has ended. */
    HelperRunResult run (const juce::String& program, const juce::StringArray& arguments);

    /** run's status for an installer, run with the one argument "/VERYSILENT". */
    int runInstaller (const juce::String& installer);

    /** Runs the file "uninstall" of the package's folder below uninstall/ in the
        machine-wide data folder with "/VERYSILENT"; once it ended with 0, deletes
        that folder, helperFailed when it cannot. Returns the status. */
    int runUninstaller (const juce::String& packageName);

    const HelperClientSettings& getSettings() const noexcept { return settings; }

    /** Where the helper listens, or why nothing can; the folder is asked afresh each time. */
    HelperSocketPath socketPath() const;

    /** The process launched to start the helper (pkexec, or the helper itself), 0
        before a successful start. A test ends with it a helper that serves nobody. */
    int helperProcessId() const;

    HelperClient (const HelperClient&) = delete;
    HelperClient& operator= (const HelperClient&) = delete;

private:
    struct Binding;

    int start();
    int bind();
    int ping();
    std::shared_ptr<const Binding> currentBinding() const;

    const HelperClientSettings settings;
    // Started directly by root, the helper is root too, and keeps its socket where an elevated one does.
    const bool helperRunsAsRoot;
    const uid_t serverUser;

    // Held through the start, binding and pings; guards the members below.
    mutable std::mutex startLock;
    std::unique_ptr<LaunchedHelper> launched;
    std::shared_ptr<const Binding> binding;
};

/** The client of this process, made on first use from
    helperClientSettingsForThisProgram; destroyed at exit, which shuts the helper down. */
HelperClient& getHelperClient();

/** getHelperClient().ensureRunning(). */
int ensureHelperRunning();
/** getHelperClient().run (program, arguments).status. */
int runThroughHelper (const juce::String& program, const juce::StringArray& arguments);
/** getHelperClient().runInstaller (installer). */
int runInstallerThroughHelper (const juce::String& installer);
/** getHelperClient().runUninstaller (packageName). */
int runUninstallerThroughHelper (const juce::String& packageName);

/** The folder "uninstall" of the machine-wide data folder, holding one folder per uninstall package. */
juce::File getUninstallPackagesFolder();

/** The names of the folders directly inside the uninstall packages folder that
    begin with the prefix (case-sensitive), hidden ones left out, in the order the
    listing gives them; empty when the folder is missing. */
juce::StringArray findUninstallPackages (const juce::String& prefix);
} // namespace tolvin
