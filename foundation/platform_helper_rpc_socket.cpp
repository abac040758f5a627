/*
 * Connects to the helper's Unix socket and carries frames over it, each read as a length field
 * followed by that many payload bytes. sendHelperFrame sends the bytes as given and adds no length
 * field; receiveHelperFrame reads the field first, then the payload. A stream socket keeps no
 * message borders, so both directions loop until the full count has passed.
 */
#include "foundation/helper_rpc_socket.h"

#include "foundation/helper_rpc_endpoint.h"
#include "foundation/helper_rpc_protocol.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvin
{
namespace
{
    enum class ReadResult
    {
        complete,
        endBeforeAnyByte,
        endInside,
        error
    };

    // An end of stream before the first byte is told apart from one midway, because only the
    // former can be a peer that closed between two frames. A size of 0 is complete at once,
    // without a recv.
    ReadResult readExactly (int socket, std::uint8_t* data, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            const auto got = ::recv (socket, data + done, size - done, 0);
            if (got > 0)
                done += static_cast<std::size_t> (got);
            else if (got == 0 && done == 0)
                return ReadResult::endBeforeAnyByte;
            else if (got == 0)
            {
                errno = ECONNRESET;
                return ReadResult::endInside;
            }
            else if (errno != EINTR)
                return ReadResult::error;
        }
        return ReadResult::complete;
    }
} // namespace

int connectToHelperSocket (const std::string& path)
{
    sockaddr_un address {};
    if (path.empty() || path.size() > longestHelperSocketPath)
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.data(), path.size());

    const int socket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;

    int result;
    do
        result = ::connect (socket, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        // close() may change errno, and the caller is to see the one from connect.
        const int error = errno;
        ::close (socket);
        errno = error;
        return -1;
    }
    return socket;
}

bool sendHelperFrame (int socket, std::span<const std::uint8_t> frame)
{
    std::size_t done = 0;
    while (done < frame.size())
    {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, whose default action
        // ends the process; with it the call fails with EPIPE.
        const auto sent = ::send (socket, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent >= 0)
            done += static_cast<std::size_t> (sent);
        else if (errno != EINTR)
            return false;
    }
    return true;
}

ReceivedHelperFrame receiveHelperFrame (int socket)
{
    std::uint8_t lengthField[helperFrameLengthSize];
    switch (readExactly (socket, lengthField, sizeof (lengthField)))
    {
        case ReadResult::complete: break;
        case ReadResult::endBeforeAnyByte: return { ReceivedHelperFrame::closed, {} };
        case ReadResult::endInside:
        case ReadResult::error: return { ReceivedHelperFrame::failed, {} };
    }

    // The length is checked before memory is allocated for it. After tooLong the payload is still
    // unread, so another receive on this socket would take payload bytes for a length.
    const auto length = decodeHelperFrameLength (lengthField);
    if (! length)
        return { ReceivedHelperFrame::tooLong, {} };

    std::vector<std::uint8_t> payload (*length);
    if (readExactly (socket, payload.data(), payload.size()) != ReadResult::complete)
        return { ReceivedHelperFrame::failed, {} };

    return { ReceivedHelperFrame::frame, std::move (payload) };
}
} // namespace tolvin
