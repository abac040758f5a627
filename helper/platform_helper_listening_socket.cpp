/*
 * Prepares the socket folder, then binds the helper's Unix socket, hands it to its user and starts
 * listening. The file is bound with mode 0600 before its ownership changes, and listening comes
 * last. A failure after the socket is made closes its descriptor; every failure returns fd -1 with
 * the step and its errno, and on success the descriptor passes to the caller.
 */
#include "helper/helper_listening_socket.h"

#include "foundation/file_helpers.h"
#include "foundation/helper_rpc_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvin
{
namespace
{
    constexpr int backlog = 128;

    // The default argument reads errno at the moment of the call, so nothing may run between the
    // failing call and this one; where ::close has to come first, the saved error is passed
    // instead.
    HelperListeningSocket failure (const char* step, int error = errno)
    {
        return { -1, step, error };
    }

    /** Binds with the socket file made 0600 at once, so nobody else can connect before it is handed over. */
    int bindPrivately (int fd, const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.data(), std::min (path.size(), sizeof (address.sun_path) - 1));

        // bind makes the file with mode 0777 less the umask, so 0177 leaves 0600. The umask
        // belongs to the whole process, hence it is put back straight after, and bind's errno is
        // kept across that call.
        const mode_t previous = ::umask (0177);
        const int result = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
        const int error = errno;
        ::umask (previous);
        errno = error;
        return result;
    }

    /** Whether path is a socket of this user that nobody listens on any more. */
    bool isAbandonedSocket (const std::string& path)
    {
        struct stat status
        {
        };
        if (::lstat (path.c_str(), &status) != 0 || ! S_ISSOCK (status.st_mode) || status.st_uid != ::geteuid())
            return false;

        const int probe = connectToHelperSocket (path);
        if (probe >= 0)
        {
            ::close (probe);
            return false;
        }
        // A refused connection means the file is there but has no listener. Other errors do not
        // show that, so the file then stays.
        return errno == ECONNREFUSED;
    }
} // namespace

HelperListeningSocket listenOnHelperSocket (const juce::File& folder, const std::string& path, bool elevated,
                                            uid_t owner)
{
    const auto folderPath = folder.getFullPathName().toStdString();
    const mode_t folderMode = elevated ? 0755 : 0700;

    if (! elevated && createDirectoryRecursively (folder.getParentDirectory()).failed())
        return failure ("making the socket folder's parent", ENOENT);
    // An existing folder is accepted here; the lstat below decides whether it may be used.
    if (::mkdir (folderPath.c_str(), folderMode) != 0 && errno != EEXIST)
        return failure ("making the socket folder");

    struct stat status
    {
    };
    if (::lstat (folderPath.c_str(), &status) != 0)
        return failure ("checking the socket folder");
    if (! S_ISDIR (status.st_mode) || status.st_uid != ::geteuid())
        return failure ("checking the socket folder (a link, not a folder, or another user's)", EPERM);
    // mkdir's mode is cut by the umask, and an existing folder may have another one: under umask
    // 077, 0755 arrives as 0700 and is set back here.
    if ((status.st_mode & 07777) != folderMode && ::chmod (folderPath.c_str(), folderMode) != 0)
        return failure ("setting the socket folder's mode");

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failure ("making the socket");

    if (bindPrivately (fd, path) != 0)
    {
        int error = errno;
        // The second bind is tried only once the stale file has been removed; a live socket keeps
        // its EADDRINUSE.
        if (error == EADDRINUSE && isAbandonedSocket (path) && ::unlink (path.c_str()) == 0)
            error = bindPrivately (fd, path) == 0 ? 0 : errno;
        if (error != 0)
        {
            ::close (fd);
            return failure ("binding the socket", error);
        }
    }

    // The group -1 leaves the file's group as it is.
    if (elevated && ::chown (path.c_str(), owner, static_cast<gid_t> (-1)) != 0)
    {
        const int error = errno;
        ::close (fd);
        return failure ("giving the socket to its user", error);
    }

    if (::listen (fd, backlog) != 0)
    {
        const int error = errno;
        ::close (fd);
        return failure ("listening", error);
    }
    return { fd, {}, 0 };
}
} // namespace tolvin
