#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvin
{
/** A stream socket (close-on-exec) connected to the Unix socket at path; -1 with
    errno set when it cannot be made or the connection is refused. */
int connectToHelperSocket (const std::string& path);

/** Writes the whole frame; false with errno set on failure. A peer that has gone
    gives EPIPE, never SIGPIPE. */
bool sendHelperFrame (int socket, std::span<const std::uint8_t> frame);

/** What reading one frame gave. */
struct ReceivedHelperFrame
{
    enum Outcome
    {
        frame,   ///< payload holds the bytes after the length field
        closed,  ///< the peer closed the connection before sending a byte
        tooLong, ///< the length field announced more than the format allows; nothing more was read
        failed   ///< a read failed, or the peer closed the connection inside a frame (ECONNRESET); errno set
    };

    Outcome outcome = failed;
    std::vector<std::uint8_t> payload;
};

/** Reads one frame: the length field, then as many bytes as it announces. */
ReceivedHelperFrame receiveHelperFrame (int socket);
} // namespace tolvin
