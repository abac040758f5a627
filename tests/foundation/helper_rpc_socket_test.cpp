/*
 * Exercises sending, receiving and connecting on real Unix stream sockets. The first tests use a
 * connected pair, with bytes going in at end 0 and the frame reader running at end 1; the last one
 * binds a path and goes all the way from connect and accept to a decoded reply. A stream keeps no
 * message borders, so the reader must assemble frames itself and tell a close between frames from
 * one in the middle.
 */
#include "foundation/helper_rpc_socket.h"

#include "foundation/helper_rpc_protocol.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace tolvin
{
namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** Both ends of a connected pair of Unix stream sockets. */
    struct SocketPair
    {
        SocketPair() { EXPECT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
        ~SocketPair()
        {
            closeEnd (0);
            closeEnd (1);
        }

        void closeEnd (int which)
        {
            // The value -1 marks an end as closed, so the destructor does not close a number that
            // may since belong to another descriptor.
            if (ends[which] >= 0)
                ::close (ends[which]);
            ends[which] = -1;
        }

        void write (const Bytes& bytes) const
        {
            EXPECT_EQ (::write (ends[0], bytes.data(), bytes.size()), ssize_t (bytes.size()));
        }

        int ends[2] { -1, -1 };
    };
} // namespace

TEST (HelperRpcSocket, AFrameSentInPiecesArrivesWhole)
{
    SocketPair pair;
    const auto frame = encodeHelperRequest ({ HelperOperation::execute, "/bin/true", { std::string (20000, 'a') } });
    ASSERT_TRUE (frame.has_value());

    // The writer has its own thread because a socket buffer is finite: writing the whole frame
    // before reading could block for good.
    std::thread writer (
        [&]
        {
            // Pieces of 3 split even the 4-byte length field, leaving its last byte to the second
            // write.
            for (std::size_t start = 0; start < frame->size(); start += 3)
            {
                pair.write (
                    Bytes (frame->begin() + long (start), frame->begin() + long (std::min (start + 3, frame->size()))));
                if (start < 12)
                    std::this_thread::yield();
            }
        });
    const auto received = receiveHelperFrame (pair.ends[1]);
    // Joined before the assertions, since a fatal one returns, and destroying a thread that is
    // still joinable ends the process.
    writer.join();

    ASSERT_EQ (received.outcome, ReceivedHelperFrame::frame);
    EXPECT_EQ (received.payload, Bytes (frame->begin() + helperFrameLengthSize, frame->end()));
}

TEST (HelperRpcSocket, EndsOfTheStreamAndOversizeLengthsAreToldApart)
{
    const std::vector<std::tuple<const char*, Bytes, ReceivedHelperFrame::Outcome>> cases {
        { "nothing sent", {}, ReceivedHelperFrame::closed },
        { "empty payload", { 0, 0, 0, 0 }, ReceivedHelperFrame::frame },
        { "cut length field", { 4, 0 }, ReceivedHelperFrame::failed },
        { "cut payload", { 4, 0, 0, 0, 1, 2 }, ReceivedHelperFrame::failed },
        { "length above 64 KiB", { 1, 0, 1, 0, 1, 2, 3 }, ReceivedHelperFrame::tooLong },
    };

    for (const auto& [name, bytes, outcome] : cases)
    {
        SocketPair pair;
        if (! bytes.empty())
            pair.write (bytes);
        // Closing the writing end lets the reader see the end of the stream; with it open, the cut
        // cases would wait for more bytes.
        pair.closeEnd (0);
        EXPECT_EQ (receiveHelperFrame (pair.ends[1]).outcome, outcome) << name;
    }
}

TEST (HelperRpcSocket, SendingToAClosedPeerFailsWithoutASignal)
{
    SocketPair pair;
    pair.closeEnd (1);
    const Bytes frame (100000, 7);

    errno = 0;
    EXPECT_FALSE (sendHelperFrame (pair.ends[0], frame));
    // By default such a write raises SIGPIPE, which would kill the process before this line.
    EXPECT_EQ (errno, EPIPE);
}

TEST (HelperRpcSocket, ConnectsToAListeningPathAndNamesWhyItCannot)
{
    test::TempFolder temp;
    const auto path = (temp / "s").getFullPathName().toStdString();

    errno = 0;
    EXPECT_EQ (connectToHelperSocket (path), -1);
    EXPECT_EQ (errno, ENOENT);
    // With the slash this makes 108 characters, which fills sun_path on Linux and leaves no room
    // for a closing zero.
    EXPECT_EQ (connectToHelperSocket ("/" + std::string (107, 'x')), -1);
    EXPECT_EQ (errno, ENAMETOOLONG);

    const int listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.data(), path.size());
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    // From here on the kernel queues connections, so one thread can connect first and accept
    // afterwards.
    ASSERT_EQ (::listen (listener, 1), 0);

    const int client = connectToHelperSocket (path);
    ASSERT_GE (client, 0);
    // Close-on-exec keeps the descriptor out of programs this process starts.
    EXPECT_NE (::fcntl (client, F_GETFD) & FD_CLOEXEC, 0);
    const int served = ::accept (listener, nullptr, nullptr);
    ASSERT_GE (served, 0);

    const auto reply = encodeHelperReply (HelperOperation::execute, { helperStatusOk, {}, 12 });
    EXPECT_TRUE (sendHelperFrame (served, reply));
    const auto received = receiveHelperFrame (client);
    ASSERT_EQ (received.outcome, ReceivedHelperFrame::frame);
    EXPECT_EQ (decodeHelperReply (HelperOperation::execute, received.payload)->executeResult, 12);

    for (const int fd : { client, served, listener })
        ::close (fd);
}
} // namespace tolvin
