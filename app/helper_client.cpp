/*
 * Starts a helper process, finds its socket and sends it programs to run, turning each outcome
 * into a HelperStatus. Every run passes through ensureRunning, which launches, binds and pings in
 * that order under startLock, so threads arriving together wait for one start. The launched
 * process and the binding are the state they share. The program call itself happens outside the
 * lock, on a shared copy of the binding, so several can overlap. The free functions forward to one
 * client for the whole process.
 */
#include "app/helper_client.h"

#include "app/helper_caller_id.h"
#include "app/helper_connection.h"
#include "foundation/helper_rpc_endpoint.h"
#include "foundation/helper_rpc_protocol.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace tolvin
{
namespace
{
    constexpr const char* helperRelativePath = "bin/tolvin-vesk-helper";
    constexpr const char* uninstallFolderName = "uninstall";
    // The platform's name of the uninstaller inside each uninstall package.
    constexpr const char* uninstallerName = "uninstall";
    constexpr const char* silentArgument = "/VERYSILENT";

    // The codes of a failed start, as its log line gives them.
    constexpr int startFailedOtherwise = 0;
    constexpr int startSignatureFailed = 1;
    constexpr int startDeclined = 2;
    // pkexec's exit code when the person dismissed the prompt.
    constexpr int pkexecDismissed = 126;

    // The pauses alone add up to 41 times 250 ms, about 10 seconds; attempts that wait for a reply
    // until the time limit come on top.
    constexpr int pingAttempts = 41;
    constexpr auto pingPause = std::chrono::milliseconds (250);
    // A live helper answers Ping and Shutdown at once; Execute waits for the program.
    constexpr auto promptReplyTimeLimit = std::chrono::milliseconds (5000);

    // Only this kind is worth another ping, since the helper may not be listening yet. A wrong
    // server or a malformed exchange ends the attempts.
    bool isTransportFailure (const HelperCallFailure& failure)
    {
        return failure.kind == HelperCallFailure::unreachable;
    }
} // namespace

// Where to connect and who must be listening there. It is never changed once made, so a caller can
// go on using its shared pointer after releasing startLock.
struct HelperClient::Binding
{
    std::string socket;
    HelperServerIdentity server;
};

HelperClientSettings helperClientSettingsForThisProgram()
{
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return { executable.getParentDirectory().getChildFile (helperRelativePath), CodeSignatureTrust::forThisProgram(),
             helperLaunchModeFromEnvironment(), makeHelperCallerId (currentUserName()) };
}

// The initialisers build on each other in the order the members are declared: helperRunsAsRoot
// reads the settings already moved in, and serverUser reads helperRunsAsRoot. Launched directly by
// user 1000, the helper is expected to run as 1000; launched elevated, as 0.
HelperClient::HelperClient (HelperClientSettings clientSettings)
    : settings (std::move (clientSettings)),
      helperRunsAsRoot (settings.launch == HelperLaunchMode::elevated || ::geteuid() == 0),
      serverUser (helperRunsAsRoot ? 0 : ::geteuid())
{
}

// A helper that was launched but never bound gets no shutdown call, as there is no socket to send
// it to. The time limit keeps destruction from waiting on a reply without end.
HelperClient::~HelperClient()
{
    // The helper exits inside the call, so its connection ends without a reply.
    if (const auto bound = currentBinding())
        callHelper (bound->socket, bound->server, { HelperOperation::shutdown, {}, {} }, promptReplyTimeLimit);
}

int HelperClient::helperProcessId() const
{
    // Waits while another thread is still starting or pinging the helper, because ensureRunning
    // holds this lock throughout.
    const std::scoped_lock lock (startLock);
    return launched != nullptr ? static_cast<int> (launched->processId()) : 0;
}

std::shared_ptr<const HelperClient::Binding> HelperClient::currentBinding() const
{
    const std::scoped_lock lock (startLock);
    return binding;
}

HelperSocketPath HelperClient::socketPath() const
{
    return helperSocketPath (getHelperSocketFolder (helperRunsAsRoot), settings.callerId);
}

int HelperClient::ensureRunning()
{
    // Held over all three steps. A failed start leaves launched empty, so the next call launches
    // again; a failed bind keeps the process, so the next call only repeats the binding and the
    // pings.
    const std::scoped_lock lock (startLock);
    if (const int status = start(); status != helperOk)
        return status;
    if (binding != nullptr)
        return helperOk;
    if (const int status = bind(); status != helperOk)
        return status;
    return ping();
}

int HelperClient::start()
{
    if (launched != nullptr)
        return helperOk;

    // Checked before the launch, so a file that fails never runs, with or without administrator
    // rights.
    if (const auto failure = verifyExecutableSignature (settings.helperFile, settings.trust))
    {
        logError ("Helper client: the helper could not be started ({}): {} fails its signature check, kind {} {}",
                  startSignatureFailed, settings.helperFile.getFullPathName(), static_cast<int> (failure->kind),
                  failure->detail);
        return helperFailed;
    }

    auto started = LaunchedHelper::launch (settings.launch, settings.helperFile, settings.callerId);
    if (const auto* error = std::get_if<int> (&started))
    {
        logError ("Helper client: the helper could not be started ({}): {}", startFailedOtherwise,
                  std::strerror (*error));
        return helperFailed;
    }

    auto& helper = std::get<std::unique_ptr<LaunchedHelper>> (started);
    const auto socket = socketPath();
    // Without a path there is nothing to wait for. The start then counts as done, and bind reports
    // the missing endpoint as helperUnreachable.
    if (! socket.path.empty())
    {
        // A value means the process ended before it was listening; no value lets the start go on.
        if (const auto exitCode = helper->waitUntilListeningOrEnded (socket.path))
        {
            // 126 means a dismissed prompt only when pkexec did the launching; from a helper
            // started directly it is an ordinary failure.
            const bool declined = settings.launch == HelperLaunchMode::elevated && *exitCode == pkexecDismissed;
            logError ("Helper client: the helper could not be started ({}): it ended with exit code {}",
                      declined ? startDeclined : startFailedOtherwise, *exitCode);
            return declined ? helperElevationDeclined : helperFailed;
        }
    }

    // Stored only after the wait, so a non-null launched always stands for a successful start.
    launched = std::move (helper);
    return helperOk;
}

// Needs launched to be set, since its process ID becomes part of the identity that callHelper
// checks before sending anything.
int HelperClient::bind()
{
    const auto socket = socketPath();
    if (socket.path.empty())
    {
        logError ("Helper client: no endpoint for the helper: {}", socket.error);
        return helperUnreachable;
    }
    binding = std::make_shared<const Binding> (
        Binding { socket.path, { serverUser, launched->processId(), settings.helperFile } });
    return helperOk;
}

int HelperClient::ping()
{
    std::string lastFailure;
    for (int attempt = 0; attempt < pingAttempts; ++attempt)
    {
        const auto outcome = callHelper (binding->socket, binding->server, {}, promptReplyTimeLimit);
        if (const auto* reply = std::get_if<HelperReply> (&outcome))
        {
            // Any reply ends the pinging: a good status is success, and another is a refusal that
            // is not retried.
            if (reply->status == helperStatusOk)
                return helperOk;
            logError ("Helper client: the helper refused this program ({})", reply->status);
            return helperUnreachable;
        }

        const auto& failure = std::get<HelperCallFailure> (outcome);
        if (! isTransportFailure (failure))
        {
            logError ("Helper client: no helper at {}: {}", binding->socket, failure.detail);
            return helperUnreachable;
        }
        lastFailure = failure.detail;
        std::this_thread::sleep_for (pingPause);
    }
    // Only the last attempt's failure is logged, not one line for each of the 41.
    logError ("Helper client: the helper did not answer: {}", lastFailure);
    return helperUnreachable;
}

HelperRunResult HelperClient::run (const juce::String& program, const juce::StringArray& arguments)
{
    if (const int status = ensureRunning(); status != helperOk)
        return { status, std::nullopt };

    HelperRequest request { HelperOperation::execute, program.toStdString(), {} };
    for (const auto& argument : arguments)
        request.arguments.push_back (argument.toStdString());

    // Not null here: ensureRunning returns helperOk only with a binding in place, and nothing
    // resets it afterwards.
    const auto bound = currentBinding();
    // No time limit, because the reply comes only after the program has ended, and an installer
    // may take long.
    const auto outcome = callHelper (bound->socket, bound->server, request, std::nullopt);
    if (const auto* failure = std::get_if<HelperCallFailure> (&outcome))
    {
        logError ("Helper client: running {} through the helper failed: {}", program, failure->detail);
        return { helperUnreachable, std::nullopt };
    }

    const auto& reply = std::get<HelperReply> (outcome);
    if (reply.status != helperStatusOk)
    {
        logError ("Helper client: the helper refused this program's call to run {} ({})", program, reply.status);
        return { helperUnreachable, std::nullopt };
    }
    if (reply.executeResult == 0)
        return { helperOk, reply.executeResult };

    // Results below the offset are the helper's own refusals; from the offset up they carry the
    // program's exit code. With an offset of 9, a result of 12 is exit code 3 and gives
    // helperFailed, while 4 becomes -5 and gives helperRefusedProgram. The 64-bit type keeps the
    // subtraction from overflowing for very low results.
    const auto exitCode = static_cast<std::int64_t> (reply.executeResult) - programRunResult::exitCodeOffset;
    if (exitCode < 0)
    {
        logError ("Helper client: the helper did not run {} to its end ({})", program, reply.executeResult);
        return { helperRefusedProgram, reply.executeResult };
    }
    logError ("Helper client: {} ended with exit code {}", program, exitCode);
    return { helperFailed, reply.executeResult };
}

int HelperClient::runInstaller (const juce::String& installer)
{
    return run (installer, { silentArgument }).status;
}

int HelperClient::runUninstaller (const juce::String& packageName)
{
    const auto package = getUninstallPackagesFolder().getChildFile (packageName);
    const int status = runInstaller (package.getChildFile (uninstallerName).getFullPathName());
    // The folder goes only after a successful run, so a failed uninstall keeps its package and can
    // be tried again. A folder the uninstaller has already removed itself counts as deleted.
    if (status == helperOk && ! package.deleteRecursively())
    {
        logError ("Helper client: the uninstall package folder {} could not be deleted", package.getFullPathName());
        return helperFailed;
    }
    return status;
}

HelperClient& getHelperClient()
{
    // Initialisation of a local static is thread-safe, so threads making the first call together
    // still get a single client.
    static HelperClient client (helperClientSettingsForThisProgram());
    return client;
}

int ensureHelperRunning()
{
    return getHelperClient().ensureRunning();
}

int runThroughHelper (const juce::String& program, const juce::StringArray& arguments)
{
    return getHelperClient().run (program, arguments).status;
}

int runInstallerThroughHelper (const juce::String& installer)
{
    return getHelperClient().runInstaller (installer);
}

int runUninstallerThroughHelper (const juce::String& packageName)
{
    return getHelperClient().runUninstaller (packageName);
}

juce::File getUninstallPackagesFolder()
{
    return childOfFolder (getCommonAppDataDirectory(), uninstallFolderName);
}

// An empty prefix matches every visible package folder.
juce::StringArray findUninstallPackages (const juce::String& prefix)
{
    juce::StringArray names;
    const auto folder = getUninstallPackagesFolder();
    // An empty File means there is no folder to search, so the list stays empty.
    if (folder == juce::File())
        return names;
    for (const auto& package :
         folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        if (package.getFileName().startsWith (prefix))
            names.add (package.getFileName());
    return names;
}
} // namespace tolvin
