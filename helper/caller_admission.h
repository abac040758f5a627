#pragma once

#include "foundation/code_signature.h"
#include "helper/process_detector_thread.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tolvin
{
/** Decides, for every call of the helper's server, whether the process at the
    other end of the connection may be served: it must run as the helper's
    owner, its executable must lie in the folder above the helper's own folder
    and carry the expected signature, and it must be the process admitted
    first. The first admission pins that process and starts the watcher that
    ends the helper once the process is gone.

    admit and stopWatcher may be called from any thread, several at once. */
class CallerAdmission
{
public:
    /** Told, on the watcher's thread, why the pinned client is gone. */
    using LostClientHandler = std::function<void (const std::string& reason)>;

    /** The answers of admit. */
    static constexpr int admitted = 0;
    static constexpr int accessDenied = 5;

    /** helperFolder: the folder of the helper's own executable (from
        /proc/self/exe, never the command line); trust: the anchor and the
        expected signer names that a client's executable is checked against;
        ownerUid: the user the helper serves (the caller of pkexec, or its own
        user when started directly). The lost-client handler defaults to
        onClientLost. */
    CallerAdmission (juce::File helperFolder, CodeSignatureTrust trust, uid_t ownerUid,
                     LostClientHandler onLost = nullptr);
    /** Stops the watcher without reporting a lost client. */
    ~CallerAdmission();

    CallerAdmission (const CallerAdmission&) = delete;
    CallerAdmission& operator= (const CallerAdmission&) = delete;

    /** Checks the peer of a connected Unix socket; returns admitted (0) or
        accessDenied (5), logging the reason of every refusal on "general". */
    int admit (int connectedSocket);

    /** Stops the watcher, if one runs, so that the helper's own exit is not
        reported as a lost client; waits up to 5000 ms for its thread. A client
        stays pinned. */
    void stopWatcher();

private:
    int pin (const ClientProcess& client);

    /** The real path of the folder above the helper's own: the only folder a client may run from. */
    const juce::File clientFolder;
    const CodeSignatureTrust trust;
    const uid_t ownerUid;
    LostClientHandler onLost;

    std::mutex pinLock;
    std::optional<ClientProcess> pinned;            // guarded by pinLock
    std::unique_ptr<ProcessDetectorThread> watcher; // guarded by pinLock
};

/** The helper's reaction to a lost client: logs the reason as an error on
    "general", flushes the loggers and ends the process at once with exit code
    1 (no static destructors, running calls get no reply). */
[[noreturn]] void onClientLost (const std::string& reason);
} // namespace tolvin
