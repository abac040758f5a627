/*
 * Watches one client process from a thread of its own and reports once when it has ended or is no
 * longer the one admitted. run waits on the pidfd in short polls and calls checkProcess when the
 * pidfd signals or the interval has passed; the first reason found goes to the callback and ends
 * the loop. checkProcess only reads const members, so it can also be called from outside the
 * thread.
 */
#include "helper/process_detector_thread.h"

#include "helper/process_image_path.h"
#include "helper/process_start_time.h"

#include "foundation/crash_handler.h"
#include "foundation/logging.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace tolvin
{
namespace
{
    // How long one wait for the client's exit lasts: the longest a stop
    // request goes unseen.
    constexpr int pollMilliseconds = 100;
} // namespace

int openProcessFd (pid_t processId)
{
    return static_cast<int> (::syscall (SYS_pidfd_open, processId, 0));
}

ProcessDetectorThread::ProcessDetectorThread (ClientProcess clientToWatch, int clientProcessFd,
                                              double checkIntervalSeconds, LostClientCallback callback)
    : juce::Thread ("Process check"), client (std::move (clientToWatch)), processFd (clientProcessFd),
      checkInterval (checkIntervalSeconds), onClientLost (std::move (callback))
{
}

ProcessDetectorThread::~ProcessDetectorThread()
{
    // The thread has to stop before the descriptor is closed, because run polls it. One wait lasts
    // 100 ms, well within the 5000 ms allowed.
    stopThread (5000);
    if (processFd >= 0)
        ::close (processFd);
}

std::optional<std::string> ProcessDetectorThread::checkProcess() const
{
    if (clientHasEnded())
        return fmt::format ("the client process {} has ended", client.processId);

    if (getProcessStartTime (client.processId) != client.startTime)
        return fmt::format ("the client process {} has ended and its process ID belongs to another process",
                            client.processId);

    const auto image = getProcessImagePath (client.processId);
    if (! image.succeeded())
        return fmt::format ("the client process {} cannot be checked: {} failed ({}: {})", client.processId,
                            image.failedStep, image.errorCode, std::strerror (image.errorCode));

    if (image.executable != client.executable)
        return fmt::format ("the client process {} has changed: it runs {} instead of {}", client.processId,
                            image.executable.getFullPathName(), client.executable.getFullPathName());

    return std::nullopt;
}

bool ProcessDetectorThread::clientHasEnded() const
{
    // A timeout of 0 asks for the present state without waiting. poll skips a negative descriptor,
    // so with one the client counts as running and the start time and executable decide.
    pollfd exitNotice { processFd, POLLIN, 0 };
    return ::poll (&exitNotice, 1, 0) > 0;
}

void ProcessDetectorThread::run()
{
    giveThreadACrashStack();
    auto lastCheck = juce::Time::currentTimeMillis();

    while (! threadShouldExit())
    {
        pollfd exitNotice { processFd, POLLIN, 0 };
        const bool ended = ::poll (&exitNotice, 1, pollMilliseconds) > 0;
        // A stop requested during the wait comes first: even if the client ended in the same wait,
        // the callback is not made.
        if (threadShouldExit())
            return;

        // The pidfd's signal leads to a check at once. Otherwise the elapsed time is looked at
        // after each wait, so an interval of 15 s is noticed up to about 100 ms late.
        if (ended || static_cast<double> (juce::Time::currentTimeMillis() - lastCheck) * 0.001 > checkInterval)
        {
            if (auto reason = checkProcess())
            {
                onClientLost (*reason);
                return;
            }
            // The next interval counts from the end of a check that found the client unchanged.
            lastCheck = juce::Time::currentTimeMillis();
        }
    }
}
} // namespace tolvin
