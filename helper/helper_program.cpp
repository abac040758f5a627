#include "helper/helper_program.h"

#include "foundation/helper_rpc_endpoint.h"
#include "foundation/logging.h"
#include "helper/caller_admission.h"
#include "helper/helper_listening_socket.h"
#include "helper/helper_logging.h"
#include "helper/helper_server.h"
#include "helper/root_owned_layout.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tolvin
{
namespace
{
    /** The user the helper serves: the caller of pkexec when elevated through it, else its own. */
    uid_t ownerOfThisHelper (bool elevated)
    {
        const char* caller = std::getenv ("PKEXEC_UID");
        if (! elevated || caller == nullptr || *caller == 0)
            return ::getuid();

        char* end = nullptr;
        const auto uid = std::strtoul (caller, &end, 10);
        return *end == 0 ? static_cast<uid_t> (uid) : ::getuid();
    }

    /** The test pause folder: only for an unprivileged helper, and only when the variable names an absolute folder. */
    juce::File testPauseFolder()
    {
        const char* folder = std::getenv (helperTestPauseVariable);
        if (::getuid() == 0 || ::geteuid() == 0 || folder == nullptr
            || ! juce::File::isAbsolutePath (juce::String::fromUTF8 (folder)))
            return {};
        return juce::File (juce::String::fromUTF8 (folder));
    }

    /** The helper's own executable, from the kernel rather than the command line. */
    juce::File thisExecutable()
    {
        std::error_code error;
        const auto path = std::filesystem::read_symlink ("/proc/self/exe", error);
        return error ? juce::File() : juce::File (juce::String (path.string()));
    }

    int setUpFailed (const std::string& step, int error)
    {
        logError ("Start-up: {} failed ({}: {})", step, error, std::strerror (error));
        flushLoggers();
        return error;
    }
} // namespace

int runHelperProgram (int argc, char* argv[])
{
    const bool elevated = ::geteuid() == 0;
    const auto sink = initialiseHelperLogging (getHelperLogFile (elevated));
    auto& log = getGeneralLogger();

    log.info ("Initialising...");
    log.info ("Version: {}", helperVersion);

    if (argc < 2)
    {
        logError ("Missing launch parameter");
        return 1;
    }

    // The caller ID names a path (in a root-owned folder when elevated), so it
    // is checked before it is used or even logged.
    const std::string callerId = argv[1];
    if (! isValidHelperCallerId (callerId))
    {
        logError ("Invalid caller ID");
        return 1;
    }
    log.info ("Caller ID: {}", callerId);

    const auto helperFolder = thisExecutable().getParentDirectory();
    const auto trust = CodeSignatureTrust::forProgramFolder (helperFolder.getParentDirectory());
    if (elevated)
    {
        if (const auto problem = findUntrustedLayoutPart (helperFolder, trust, 0))
        {
            logError ("Start-up: refusing to run as root: {}", *problem);
            return 1;
        }
    }

    const auto socketFolder = getHelperSocketFolder (elevated);
    const auto socketPath = helperSocketPath (socketFolder, callerId);
    if (! socketPath.error.empty())
        return setUpFailed ("finding the socket path: " + socketPath.error, socketPath.errorCode);

    const auto owner = ownerOfThisHelper (elevated);
    const auto listening = listenOnHelperSocket (socketFolder, socketPath.path, elevated, owner);
    if (listening.fd < 0)
        return setUpFailed (listening.failedStep + " " + socketPath.path, listening.errorCode);

    // However the helper ends, its socket goes with it, so that no stale one is left.
    CallerAdmission admission (helperFolder, trust, owner,
                               [&socketPath] (const std::string& reason)
                               {
                                   ::unlink (socketPath.path.c_str());
                                   onClientLost (reason);
                               });
    HelperRpcInterface rpc ({ trust, testPauseFolder() },
                            [&]
                            {
                                log.info ("Shutting down");
                                admission.stopWatcher();
                                // Once the path is gone no call can arrive; the exit closes the
                                // socket under the accepting thread, which never sees it fail.
                                ::unlink (socketPath.path.c_str());
                                log.info ("Shutdown complete");
                                flushLoggers();
                                ::_exit (0);
                            });
    HelperServer server ([&] (int socket) { return admission.admit (socket); }, rpc);

    log.info ("Listening on {}", socketPath.path);
    flushLoggers();

    const int error = server.run (listening.fd);
    ::unlink (socketPath.path.c_str());
    const int status = setUpFailed ("accepting calls", error);
    for (auto* logger : { &log, &getCloudLogger() })
        std::erase (logger->sinks(), sink);
    return status;
}
} // namespace tolvin
