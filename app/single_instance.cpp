/*
 * Decides by a lock file whether this process is the running instance, and carries a later start's
 * command line to that instance over a Unix stream socket. The constructor prepares the folder and
 * tries the lock once: the holder binds and listens, while a start that finds it taken connects,
 * sends its text and closes, the close marking the end of the message. Once startReceiving is
 * called, a thread polls the stop pipe, the listener and the open connections together and posts
 * each complete text to the message thread. The destructor wakes that thread through the pipe and
 * joins it before it closes the descriptors they share.
 */
#include "app/single_instance.h"

#include "foundation/file_helpers.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "foundation/platform_lock_file.h"
#include "foundation/program_thread.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;

    constexpr const char* instanceFolderName = "tolvin-vesk";
    constexpr const char* instanceLockName = "instance.lock";
    constexpr const char* socketName = "instance.socket";
    constexpr mode_t privateFolderMode = 0700;
    constexpr int backlog = 16;
    constexpr auto connectPause = 20ms;
    // Each hand-off has this long for its whole message, and each connection
    // is read apart, so that a sender that trickles or stops holds up no other.
    constexpr auto handOffLimit = 2s;
    // Connections read at once; later ones wait in the socket's queue.
    constexpr std::size_t mostOpenHandOffs = 16;

    // The default argument reads errno at the call, so this must run before another call
    // overwrites it.
    juce::String errnoText (const char* step, int error = errno)
    {
        return juce::String (step) + ": " + juce::String (std::strerror (error));
    }

    /** The address of a path that fits one (checked by the caller). */
    sockaddr_un addressOf (const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The extra byte is the terminating zero. sun_path has 108 bytes on Linux, so the longest
        // path that fits has 107.
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return address;
    }

    bool sendAll (int socket, const char* data, std::size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL turns a receiver that closed early into an error return; without it
            // SIGPIPE would end the process.
            const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0)
                return false;
            // A send may take only part: of 100 bytes with 60 taken, the next round sends the
            // other 40. An empty text sends nothing and counts as sent.
            data += sent;
            size -= static_cast<std::size_t> (sent);
        }
        return true;
    }

    /** A connection whose hand-off is being read. */
    struct OpenHandOff
    {
        // Owned by acceptHandOffs, which closes it; the struct itself closes nothing.
        int connection;
        std::chrono::steady_clock::time_point deadline;
        std::string text;
    };

    enum class Reading
    {
        more,
        complete,
        refused
    };

    /** Takes what the connection holds now without waiting: complete when the
        sender closed, refused (with the reason) when it sent more than
        longestHandOff bytes or the read failed. */
    Reading readAvailable (OpenHandOff& handOff, juce::String& refusal)
    {
        std::vector<char> buffer (16 * 1024);
        for (;;)
        {
            const auto got = ::recv (handOff.connection, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0 && errno == EINTR)
                continue;
            // Everything waiting has been taken, but the sender has not closed, so the text may
            // still grow.
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return Reading::more;
            if (got < 0)
            {
                refusal = errnoText ("reading");
                return Reading::refused;
            }
            if (got == 0)
                return Reading::complete;
            handOff.text.append (buffer.data(), static_cast<std::size_t> (got));
            // Checked after each piece, so exactly 65536 bytes pass, and the text never grows more
            // than one 16 KiB buffer beyond the limit.
            if (handOff.text.size() > longestHandOff)
            {
                refusal = "more than " + juce::String (longestHandOff) + " bytes";
                return Reading::refused;
            }
        }
    }

    /** Why the connection's sender may not hand over; empty when it may. The
        kernel vouches for the sender's user; the folder's mode alone would not
        stop root, or a process given the socket through another way. */
    juce::String senderRefusal (int connection)
    {
        ucred peer {};
        socklen_t size = sizeof (peer);
        if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
            return errnoText ("reading the sender's credentials");
        if (peer.uid != ::geteuid())
            return "sent by user " + juce::String (peer.uid);
        return {};
    }

    void logRefusal (const juce::String& refusal)
    {
        logWarning (LoggerId::general, ("Single instance: a hand-off was refused, " + refusal).toStdString());
    }

    /** Milliseconds until the earliest deadline, 0 when one passed; -1 (no limit) without any. */
    int pollTimeout (const std::vector<OpenHandOff>& open)
    {
        if (open.empty())
            return -1;
        auto earliest = open.front().deadline;
        for (const auto& handOff : open)
            earliest = std::min (earliest, handOff.deadline);
        // Rounded up, since 0.4 ms left would otherwise become 0 and poll would spin until the
        // deadline. The lower bound of 0 matters too: a negative timeout makes poll wait without
        // limit.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds> (earliest - std::chrono::steady_clock::now()).count();
        return static_cast<int> (std::max<decltype (left)> (left, 0));
    }
} // namespace

juce::File getInstanceFolder()
{
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (runtime)))
        return juce::File (juce::String::fromUTF8 (runtime)).getChildFile (instanceFolderName);
    return childOfFolder (getTemporaryDirectory(), instanceFolderName);
}

juce::Result prepareInstanceFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return juce::Result::fail ("No folder for the instance's socket");
    if (const auto parent = createDirectoryRecursively (folder.getParentDirectory()); parent.failed())
        return parent;

    const auto path = folder.getFullPathName().toStdString();
    // A folder that exists already is no failure here; the checks below decide whether it may be
    // used.
    if (::mkdir (path.c_str(), privateFolderMode) != 0 && errno != EEXIST)
        return juce::Result::fail (errnoText ("making the instance folder"));

    struct stat status
    {
    };
    // lstat looks at the path itself, where stat would follow a link and report the folder it
    // points to.
    if (::lstat (path.c_str(), &status) != 0)
        return juce::Result::fail (errnoText ("checking the instance folder"));
    if (! S_ISDIR (status.st_mode) || status.st_uid != ::geteuid())
        return juce::Result::fail ("The instance folder is a link, not a folder, or another user's: "
                                   + folder.getFullPathName());
    // Reached only for the user's own folder. An existing one with mode 0755 is tightened to 0700,
    // and bits that the umask took from a new one are put back.
    if ((status.st_mode & 07777) != privateFolderMode && ::chmod (path.c_str(), privateFolderMode) != 0)
        return juce::Result::fail (errnoText ("setting the instance folder's mode"));
    return juce::Result::ok();
}

juce::String joinCommandLine (int argc, const char* const* argv)
{
    juce::String text;
    // Starts at 1 to pass over the program's name: the arguments --open and a b give --open "a b",
    // which a split that respects quotes turns back into two tokens.
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);
        text << (argument.containsChar (' ') && ! argument.isQuotedString() ? argument.quoted ('"') : argument) << ' ';
    }
    return text.trim();
}

SingleInstance::SingleInstance (const juce::String& commandLine, std::chrono::milliseconds connectLimit)
{
    const auto folder = getInstanceFolder();
    if (const auto prepared = prepareInstanceFolder (folder); prepared.failed())
    {
        failure = prepared.getErrorMessage();
        return;
    }

    const auto socketPath = folder.getChildFile (socketName).getFullPathName().toStdString();
    // Must come before becomeFirst and handOver, whose addressOf copies the path without a check
    // of its own.
    if (socketPath.size() >= sizeof (sockaddr_un::sun_path))
    {
        failure = "The instance socket's path is too long: " + juce::String (socketPath);
        return;
    }

    std::error_code error;
    // With no wait, timed_out means that another process holds the lock, the one case for a
    // hand-over. Other errors leave the role at failed.
    instanceLock = takeLockFile (folder.getChildFile (instanceLockName), 0ms, error);
    if (instanceLock.holds())
        becomeFirst (socketPath);
    else if (error == std::errc::timed_out)
        handOver (socketPath, commandLine, connectLimit);
    else
        failure = "taking the instance lock: " + juce::String (error.message());
}

// Only the lock's holder binds, so it may remove a socket an ended instance left.
void SingleInstance::becomeFirst (const std::string& socketPath)
{
    // bind fails on a path that exists, so the old socket file goes first. The result of unlink is
    // ignored because usually there is none.
    const auto address = addressOf (socketPath);
    ::unlink (address.sun_path);
    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The role changes only when all four steps succeed. After a failure the destructor closes
    // what was opened, -1 marking what was not.
    if (listenFd < 0 || ::bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, backlog) != 0 || ::pipe2 (stopPipe, O_CLOEXEC) != 0)
    {
        failure = errnoText ("listening on the instance socket");
        return;
    }
    role = Role::first;
}

void SingleInstance::handOver (const std::string& socketPath, const juce::String& commandLine,
                               std::chrono::milliseconds connectLimit)
{
    const auto address = addressOf (socketPath);
    const int connection = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
    {
        failure = errnoText ("making a socket");
        return;
    }

    // The running instance holds the lock from just before it listens.
    const auto giveUp = std::chrono::steady_clock::now() + connectLimit;
    int connected;
    // ENOENT means the socket file is not there yet, ECONNREFUSED that nobody listens on it yet;
    // both can pass while the first instance starts. Other errors, save an interruption, end the
    // loop at once. One attempt is made even with a limit of 0.
    while ((connected = ::connect (connection, reinterpret_cast<const sockaddr*> (&address), sizeof (address))) != 0
           && (errno == EINTR || errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN)
           && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (connectPause);

    const auto text = commandLine.toStdString();
    // handedOff says that the text was sent, not that it was accepted: the receiver sends no
    // answer.
    if (connected != 0)
        failure = errnoText ("reaching the running instance");
    else if (! sendAll (connection, text.data(), text.size()))
        failure = errnoText ("handing the command line over");
    else
        role = Role::handedOff;
    ::close (connection);
}

void SingleInstance::startReceiving (std::function<void (const juce::String&)> newReceiver)
{
    jassert (role == Role::first && receiver == nullptr);
    if (role != Role::first)
        return;
    // Set before the thread starts, because deliver reads it from there without a lock.
    receiver = std::make_shared<Receiver> (std::move (newReceiver));
    acceptor = startProgramThread ([this] { acceptHandOffs(); });
}

SingleInstance::~SingleInstance()
{
    // Joinable only after startReceiving. The join must precede the closing below, or the thread
    // could poll a descriptor number already closed or reused.
    if (acceptor.joinable())
    {
        const char stop = 0;
        while (::write (stopPipe[1], &stop, 1) < 0 && errno == EINTR)
        {
        }
        acceptor.join();
    }
    // The lock is a member and is released after this body, so the listener is closed before
    // another start can take the lock.
    for (const int fd : { listenFd, stopPipe[0], stopPipe[1] })
        if (fd >= 0)
            ::close (fd);
}

void SingleInstance::acceptHandOffs()
{
    std::vector<OpenHandOff> open;
    for (;;)
    {
        // Index 0 is the stop pipe, 1 the listener and i + 2 the connection open[i]. With 16
        // connections open the listener asks for no events, which leaves new ones in its queue.
        std::vector<pollfd> watched { { stopPipe[0], POLLIN, 0 },
                                      { listenFd, static_cast<short> (open.size() < mostOpenHandOffs ? POLLIN : 0),
                                        0 } };
        for (const auto& handOff : open)
            watched.push_back ({ handOff.connection, POLLIN, 0 });
        if (::poll (watched.data(), watched.size(), pollTimeout (open)) < 0 && errno != EINTR)
            break;
        // Stopping comes before any reading; hand-offs still open are closed undelivered.
        if (watched[0].revents != 0)
            break;

        const auto now = std::chrono::steady_clock::now();
        // Runs backwards so that erasing entry i shifts only entries already handled, and the
        // lower ones still match their places in watched.
        for (auto i = open.size(); i-- > 0;)
        {
            juce::String refusal;
            auto reading = watched[i + 2].revents != 0 ? readAvailable (open[i], refusal) : Reading::more;
            // The deadline is checked for silent connections too, but a text completed in this
            // same pass is still delivered.
            if (reading == Reading::more && now >= open[i].deadline)
            {
                refusal = "not sent whole within " + juce::String (handOffLimit.count()) + " s";
                reading = Reading::refused;
            }
            if (reading == Reading::more)
                continue;
            if (reading == Reading::complete)
                deliver (std::move (open[i].text));
            else
                logRefusal (refusal);
            ::close (open[i].connection);
            open.erase (open.begin() + static_cast<std::ptrdiff_t> (i));
        }

        // Accepting comes after the loop, since a connection added earlier would have no entry in
        // watched.
        if (watched[1].revents == 0)
            continue;
        const int connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // The sender is checked before a byte is read, so a refused one never takes one of the 16
        // places.
        if (const auto refusal = senderRefusal (connection); refusal.isNotEmpty())
        {
            logRefusal (refusal);
            ::close (connection);
            continue;
        }
        open.push_back ({ connection, now + handOffLimit, {} });
    }
    for (const auto& handOff : open)
        ::close (handOff.connection);
}

void SingleInstance::deliver (std::string text)
{
    // The weak pointer turns a call still queued when the instance goes into a no-op; locking it
    // keeps the receiver alive while it runs.
    juce::MessageManager::callAsync (
        [weakReceiver = std::weak_ptr<Receiver> (receiver),
         commandLine = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))]
        {
            if (const auto alive = weakReceiver.lock())
                (*alive) (commandLine);
        });
}
} // namespace tolvin
