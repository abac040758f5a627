/*
 * Checks the process behind a connected Unix socket in a fixed order: socket credentials, running
 * executable, its folder, its signature, then the pin. Linux may give an ended process's id to a
 * new one, so the start time is read again after the image lookup, the signature check and the
 * opening of the pidfd, and a change refuses the call. The first client to pass is pinned and
 * watched; later calls repeat the checks and must come from that same client. Pin and watcher are
 * shared between threads under pinLock.
 */
#include "helper/caller_admission.h"

#include "foundation/file_helpers.h"
#include "foundation/logging.h"
#include "helper/helper_logging.h"
#include "helper/process_image_path.h"
#include "helper/process_start_time.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvin
{
namespace
{
    juce::File realParentOf (const juce::File& folder)
    {
        // Links are resolved before the parent is taken, because a link and its target can have
        // different parents. If resolving fails, the parent of the path as given is used.
        const auto real = canonicalPath (folder);
        return real ? juce::File (juce::String (real->string())).getParentDirectory() : folder.getParentDirectory();
    }

    void logRefusal (pid_t processId, std::string_view failedStep, int error)
    {
        logError ("Admission: refused process {}: {} failed ({}: {})", processId, failedStep, error,
                  std::strerror (error));
    }

    /** The process as it runs now, with its start time read on both sides of
        the executable, so that the executable belongs to that very process. */
    std::optional<ClientProcess> identifyProcess (pid_t processId)
    {
        const auto startTime = getProcessStartTime (processId);
        const auto image = getProcessImagePath (processId);
        if (! image.succeeded())
        {
            logRefusal (processId, image.failedStep, image.errorCode);
            return std::nullopt;
        }
        // A missing or changed start time means the id no longer stands for the process first
        // seen, hence ESRCH, "no such process".
        if (! startTime || getProcessStartTime (processId) != startTime)
        {
            logRefusal (processId, "reading its start time", ESRCH);
            return std::nullopt;
        }
        return ClientProcess { processId, *startTime, image.executable };
    }
} // namespace

// An empty handler is replaced by onClientLost, so the watcher always gets one it can call.
CallerAdmission::CallerAdmission (juce::File helperFolder, CodeSignatureTrust trustToUse, uid_t ownerUidToServe,
                                  LostClientHandler onLostHandler)
    : clientFolder (realParentOf (helperFolder)), trust (std::move (trustToUse)), ownerUid (ownerUidToServe),
      onLost (onLostHandler ? std::move (onLostHandler) : LostClientHandler (onClientLost))
{
}

CallerAdmission::~CallerAdmission()
{
    stopWatcher();
}

int CallerAdmission::admit (int connectedSocket)
{
    ucred peer {};
    socklen_t size = sizeof (peer);
    // The kernel supplies these credentials as recorded when the connection was made, so the
    // process may have ended since.
    if (::getsockopt (connectedSocket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    {
        // Saved at once, since the logging call may change errno.
        const int error = errno;
        logError ("Admission: refused a call: reading the caller's credentials failed ({}: {})", error,
                  std::strerror (error));
        return accessDenied;
    }

    if (peer.uid != ownerUid)
    {
        logError ("Admission: refused process {}: it runs as user {}, the helper serves user {}", peer.pid, peer.uid,
                  ownerUid);
        return accessDenied;
    }

    const auto client = identifyProcess (peer.pid);
    if (! client)
        return accessDenied;

    // Exact comparison: Linux paths are case-sensitive, so "/opt/Vesk" and
    // "/opt/vesk" are different folders.
    if (client->executable.getParentDirectory().getFullPathName() != clientFolder.getFullPathName())
    {
        logError ("Admission: refused process {}: its executable {} does not lie in {}", peer.pid,
                  client->executable.getFullPathName(), clientFolder.getFullPathName());
        return accessDenied;
    }

    // The bytes checked are those that run, read through the process's own
    // link, whatever lies at the path by now.
    const auto running = juce::File ("/proc/" + juce::String (peer.pid) + "/exe");
    // The program is read through /proc, but its signature file is found from the executable's
    // path.
    if (const auto failure = verifyDetachedSignature (running, signatureFileOf (client->executable), trust))
    {
        logError ("Admission: refused process {}: the signature of {} failed (kind {}: {})", peer.pid,
                  client->executable.getFullPathName(), static_cast<int> (failure->kind), failure->detail);
        return accessDenied;
    }
    // The process may have ended during the check and its id passed to another, whose program the
    // /proc link would then name.
    if (getProcessStartTime (peer.pid) != client->startTime)
    {
        logRefusal (peer.pid, "reading its start time after the signature check", ESRCH);
        return accessDenied;
    }

    return pin (*client);
}

int CallerAdmission::pin (const ClientProcess& client)
{
    // Held to the end, so that of two first calls at once only one starts a watcher; the other
    // then finds the client pinned.
    const std::scoped_lock lock (pinLock);

    if (pinned)
    {
        // A further call of the pinned client needs no second pidfd or watcher.
        if (*pinned == client)
            return admitted;
        logError ("Admission: refused process {} ({}): the helper serves only process {} ({})", client.processId,
                  client.executable.getFullPathName(), pinned->processId, pinned->executable.getFullPathName());
        return accessDenied;
    }

    const int processFd = openProcessFd (client.processId);
    // A pidfd keeps to one process even if the id is reused. Reading the start time after opening
    // it shows that this process is the one that was checked.
    if (processFd < 0 || getProcessStartTime (client.processId) != client.startTime)
    {
        // When the open failed, the start time was not read, so errno still belongs to the open.
        // It is also taken before close can change it.
        const int error = processFd < 0 ? errno : ESRCH;
        if (processFd >= 0)
            ::close (processFd);
        logRefusal (client.processId, "opening a pidfd to watch it", error);
        return accessDenied;
    }

    watcher = std::make_unique<ProcessDetectorThread> (client, processFd, ProcessDetectorThread::defaultCheckInterval,
                                                       onLost);
    if (! watcher->startThread (juce::Thread::Priority::normal))
    {
        watcher.reset();
        logError ("Admission: refused process {}: the watcher thread did not start", client.processId);
        return accessDenied;
    }

    // Set last, so that a failed pidfd or thread start pins nobody and a later call can try again.
    pinned = client;
    return admitted;
}

void CallerAdmission::stopWatcher()
{
    // Held during the wait too, so a call that has reached pin waits as well. The pin is not
    // cleared: its client is still admitted afterwards, but no new watcher starts.
    const std::scoped_lock lock (pinLock);
    if (watcher != nullptr)
        watcher->stopThread (5000);
}

void onClientLost (const std::string& reason)
{
    logError ("Admission: the client is lost ({}); the helper ends", reason);
    // _exit runs no exit handlers or destructors, so lines still buffered would be lost.
    flushLoggers();
    ::_exit (1);
}
} // namespace tolvin
