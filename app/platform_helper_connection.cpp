/*
 * Sends one request to the helper process over a Unix socket and returns either the decoded reply
 * or a failure naming the step that went wrong. A call encodes the request, connects, checks who
 * is at the other end, sends, and then reads the reply. The check comes before sending, so a
 * process that fails it never receives the request. System errors travel through errno, which has
 * to be read before another call can overwrite it. Calls share no connection: each opens and
 * closes its own.
 */
#include "app/helper_connection.h"

#include "foundation/file_helpers.h"
#include "foundation/helper_rpc_socket.h"
#include "foundation/logging.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tolvin
{
namespace
{
    // What the kernel shows as the target of /proc/PID/exe once the file was
    // deleted or replaced on disk.
    constexpr std::string_view deletedSuffix = " (deleted)";

    // Sole owner of a descriptor, closed on whichever path the call returns. A negative value
    // means that connecting failed, and is not closed.
    class SocketHandle
    {
    public:
        explicit SocketHandle (int descriptor) : fd (descriptor) {}
        ~SocketHandle()
        {
            if (fd >= 0)
                ::close (fd);
        }
        int get() const noexcept { return fd; }

        // A copy would close the same number twice, and by the second time it could belong to
        // another open file.
        SocketHandle (const SocketHandle&) = delete;
        SocketHandle& operator= (const SocketHandle&) = delete;

    private:
        int fd;
    };

    // Error 0 stands for an orderly close by the peer, which sets no errno: step "reading the
    // reply" then gives "reading the reply: connection closed".
    HelperCallFailure unreachable (int error, std::string_view step)
    {
        return { HelperCallFailure::unreachable, error,
                 fmt::format ("{}: {}", step, error == 0 ? "connection closed" : std::strerror (error)) };
    }

    // The executable of a process as the kernel names it; errno when it cannot be read.
    std::variant<std::string, int> executableOf (pid_t process)
    {
        std::array<char, 4096> target {};
        const auto link = fmt::format ("/proc/{}/exe", process);
        const auto length = ::readlink (link.c_str(), target.data(), target.size() - 1);
        if (length < 0)
            return errno;
        // readlink adds no terminating NUL, so the returned length marks the end of the text.
        return std::string (target.data(), static_cast<std::size_t> (length));
    }

    // The kernel vouches for the peer's user and process; /proc for what it runs.
    std::optional<HelperCallFailure> checkServer (int fd, const HelperServerIdentity& server)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
            return unreachable (errno, "reading the server's credentials");

        const auto notTheHelper = [&peer] (const std::string& why)
        {
            return HelperCallFailure { HelperCallFailure::notTheHelper, static_cast<int> (peer.pid),
                                       fmt::format ("process {} of user {} answers, {}", peer.pid, peer.uid, why) };
        };

        // User and process id must both match before the executable is looked at, because the
        // exception for an unreadable link rests on them.
        if (peer.uid != server.user)
            return notTheHelper (fmt::format ("not user {}", server.user));
        if (peer.pid != server.process)
            return notTheHelper (fmt::format ("not the launched helper {}", server.process));

        const auto executable = executableOf (peer.pid);
        // For example, a caller with user id 1000 gets EACCES for a root helper's link, and the
        // server is accepted on its matching ids alone. A caller that is root gets no such
        // exception, and neither does another error, such as ENOENT once the process has exited.
        if (const auto* error = std::get_if<int> (&executable))
        {
            // An elevated helper's /proc entries are closed to an unprivileged
            // user; a root process that is the one launched is the helper.
            if (*error == EACCES && peer.uid == 0 && ::geteuid() != 0)
                return std::nullopt;
            return notTheHelper (fmt::format ("its executable cannot be read ({})", std::strerror (*error)));
        }

        const auto& running = std::get<std::string> (executable);
        // The kernel's link holds a resolved path, so the expected one is resolved too; otherwise
        // a helper installed behind a symbolic link would not match. A path that cannot be
        // resolved counts as a mismatch.
        const auto expected = canonicalPath (server.executable);
        if (running.ends_with (deletedSuffix) || ! expected || std::filesystem::path (running) != *expected)
            return notTheHelper (fmt::format ("running {}, not {}", running, server.executable.getFullPathName()));
        return std::nullopt;
    }

    std::variant<HelperReply, HelperCallFailure> receiveReply (int fd, HelperOperation operation)
    {
        auto received = receiveHelperFrame (fd);
        switch (received.outcome)
        {
            case ReceivedHelperFrame::frame: break;
            case ReceivedHelperFrame::closed: return unreachable (0, "reading the reply");
            case ReceivedHelperFrame::tooLong:
                return HelperCallFailure { HelperCallFailure::badReply, 0, "the reply announces too many bytes" };
            case ReceivedHelperFrame::failed:
                // An expired receive limit shows up as EAGAIN or EWOULDBLOCK; it becomes ETIMEDOUT
                // so that the failure text speaks of a timeout.
                return unreachable (errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno, "reading the reply");
        }
        if (auto reply = decodeHelperReply (operation, received.payload))
            return *reply;
        return HelperCallFailure { HelperCallFailure::badReply, 0, "the reply is malformed" };
    }
} // namespace

// Linux form of a local RPC call: one Unix socket connection per call.
std::variant<HelperReply, HelperCallFailure> callHelper (const std::string& socket, const HelperServerIdentity& server,
                                                         const HelperRequest& request,
                                                         std::optional<std::chrono::milliseconds> replyTimeLimit)
{
    // Encoded first, so that a request too large for a frame fails without opening a connection.
    const auto frame = encodeHelperRequest (request);
    if (! frame)
        return HelperCallFailure { HelperCallFailure::badRequest, 0, "the request does not fit in a frame" };

    const SocketHandle connection (connectToHelperSocket (socket));
    if (connection.get() < 0)
        return unreachable (errno, "connecting");

    if (auto failure = checkServer (connection.get(), server))
        return *failure;

    if (replyTimeLimit)
    {
        // timeval keeps whole seconds and the rest apart: 1500 ms is 1500000 microseconds, giving
        // 1 second and 500000 microseconds. The limit applies to each receive on the socket, not
        // to the reply as a whole.
        const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds> (*replyTimeLimit).count();
        const timeval limit { static_cast<time_t> (microseconds / 1000000),
                              static_cast<suseconds_t> (microseconds % 1000000) };
        ::setsockopt (connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof (limit));
    }

    if (! sendHelperFrame (connection.get(), *frame))
        return unreachable (errno, "sending the request");
    // The reply is decoded according to the operation that was requested.
    return receiveReply (connection.get(), request.operation);
}
} // namespace tolvin
