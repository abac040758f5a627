#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvin
{
/** The process the helper serves, as it was admitted. */
struct ClientProcess
{
    pid_t processId = 0;
    /** getProcessStartTime of the process: a later process with the same ID differs here. */
    std::uint64_t startTime = 0;
    juce::File executable;

    bool operator== (const ClientProcess&) const = default;
};

/** A pidfd of the process, which becomes readable when the process ends;
    -1 with errno set when it cannot be opened. */
int openProcessFd (pid_t processId);

/** The watcher of the admitted client ("Process check"): tells its callback,
    once, as soon as the client has ended (through a pidfd, which becomes
    readable when the process exits), or when a check every interval finds the
    process ID taken by another process or the process running another
    executable. The callback runs on the watcher's thread, which then ends. */
class ProcessDetectorThread : public juce::Thread
{
public:
    using LostClientCallback = std::function<void (const std::string& reason)>;

    /** The seconds between two checks of the client's executable. */
    static constexpr double defaultCheckInterval = 15.0;

    /** Only stores what it is given: processFd is a pidfd of the client, which
        the watcher owns from now on (closed on destruction). */
    ProcessDetectorThread (ClientProcess client, int processFd, double checkIntervalSeconds,
                           LostClientCallback onClientLost);
    ~ProcessDetectorThread() override;

    /** One check of the client; the reason it is lost, or nothing while it is
        still the admitted process. */
    std::optional<std::string> checkProcess() const;

    const ClientProcess& getClient() const noexcept { return client; }

private:
    void run() override;
    bool clientHasEnded() const;

    const ClientProcess client;
    const int processFd;
    const double checkInterval;
    LostClientCallback onClientLost;

    JUCE_DECLARE_NON_COPYABLE (ProcessDetectorThread)
};
} // namespace tolvin
