/*
 * Accepts connections on the thread that calls run and gives each a detached thread, where serve
 * admits the caller, reads one request, performs it and answers. The count under callsLock ties
 * these together: startCall takes a place before a thread starts, endCall gives it back when serve
 * is done, and the destructor waits for zero because the threads still use this object.
 */
#include "helper/helper_server.h"

#include "foundation/helper_rpc_socket.h"
#include "foundation/logging.h"
#include "foundation/program_thread.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tolvin
{
namespace
{
    /** How long a caller may take to send its request, and to close after the reply. */
    constexpr timeval requestTimeout { 10, 0 };
    /** The most bytes read from a caller after its reply, while waiting for it to close. */
    constexpr std::size_t mostDrainedBytes = 1 << 20;

    void sendStatus (int socket, HelperOperation operation, const HelperReply& reply)
    {
        const auto frame = encodeHelperReply (operation, reply);
        if (! sendHelperFrame (socket, frame))
            logError ("Server: sending a reply failed ({}: {})", errno, std::strerror (errno));
    }

    /** Closes after the reply has gone: the write side first, then whatever the
        caller still sends is read until it closes, so the reply is never lost to
        a reset for unread bytes. */
    void closeAfterReply (int socket)
    {
        ::shutdown (socket, SHUT_WR);
        char buffer[4096];
        std::size_t drained = 0;
        // recv gives 0 once the caller has closed. An interrupted read adds nothing and is tried
        // again, while other errors, such as the receive timeout set in serve, end the loop. The
        // limit is tested before each read, so the total can pass 1048576 by at most 4095 bytes.
        for (ssize_t got; drained < mostDrainedBytes && (got = ::recv (socket, buffer, sizeof (buffer), 0)) != 0;)
        {
            if (got < 0 && errno != EINTR)
                break;
            drained += static_cast<std::size_t> (std::max<ssize_t> (got, 0));
        }
        ::close (socket);
    }
} // namespace

HelperServer::HelperServer (Admission admissionToUse, HelperRpcInterface& interface)
    : admission (std::move (admissionToUse)), rpc (interface)
{
}

HelperServer::~HelperServer()
{
    std::unique_lock lock (callsLock);
    // Detached threads cannot be joined, so the count reaching zero stands for their end.
    callsEnded.wait (lock, [this] { return callsRunning == 0; });
}

bool HelperServer::startCall()
{
    const std::scoped_lock lock (callsLock);
    // The 1234th call still gets a place and raises the count to 1234; the next is refused until
    // one ends.
    if (callsRunning >= maxConcurrentCalls)
        return false;
    ++callsRunning;
    return true;
}

void HelperServer::endCall()
{
    const std::scoped_lock lock (callsLock);
    --callsRunning;
    // Notified with the lock held: the waiting destructor needs that lock to go on, so it cannot
    // destroy the condition variable while this call is using it.
    callsEnded.notify_all();
}

int HelperServer::run (int listeningSocket)
{
    for (;;)
    {
        const int connection = ::accept4 (listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
        {
            const int error = errno;
            // These shortages can pass, so accepting goes on; the short sleep keeps the loop from
            // spinning while they last.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
            {
                logError ("Server: accepting a call failed ({}: {}); trying again", error, std::strerror (error));
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }
            else if (error != EINTR && error != ECONNABORTED)
                return error;
            continue;
        }

        // The place is taken here rather than on the new thread, so the limit is applied before a
        // thread exists.
        if (! startCall())
        {
            logError ("Server: refused a call: {} calls run already", maxConcurrentCalls);
            sendStatus (connection, HelperOperation::ping, { helperStatusAccessDenied, {}, 0 });
            closeAfterReply (connection);
            continue;
        }

        startProgramThread (
            [this, connection]
            {
                serve (connection);
                endCall();
            })
            .detach();
    }
}

void HelperServer::serve (int connection)
{
    ::setsockopt (connection, SOL_SOCKET, SO_RCVTIMEO, &requestTimeout, sizeof (requestTimeout));
    const HelperReply refusal { helperStatusAccessDenied, {}, 0 };

    if (admission (connection) != helperStatusOk)
    {
        // No request has been read yet, so ping stands in as the operation of the refusal.
        sendStatus (connection, HelperOperation::ping, refusal);
        closeAfterReply (connection);
        return;
    }

    const auto received = receiveHelperFrame (connection);
    if (received.outcome == ReceivedHelperFrame::closed)
    {
        ::close (connection);
        return;
    }

    // A frame that did not arrive properly and one that does not decode both become an empty
    // request, and so share the refusal below.
    const auto request =
        received.outcome == ReceivedHelperFrame::frame ? decodeHelperRequest (received.payload) : std::nullopt;
    if (! request)
    {
        logError ("Server: refused a malformed request");
        sendStatus (connection, HelperOperation::ping, refusal);
        closeAfterReply (connection);
        return;
    }

    sendStatus (connection, request->operation, rpc.perform (*request));
    closeAfterReply (connection);
}
} // namespace tolvin
