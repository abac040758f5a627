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
    // A sender that stops writing must not hold up the hand-offs behind it.
    constexpr timeval readLimit { 2, 0 };

    juce::String errnoText (const char* step, int error = errno)
    {
        return juce::String (step) + ": " + juce::String (std::strerror (error));
    }

    /** The address of a path that fits one (checked by the caller). */
    sockaddr_un addressOf (const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        return address;
    }

    bool sendAll (int socket, const char* data, std::size_t size)
    {
        while (size > 0)
        {
            const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0)
                return false;
            data += sent;
            size -= static_cast<std::size_t> (sent);
        }
        return true;
    }

    /** Reads until the sender closes; nothing when it sent more than longestHandOff bytes or the read failed. */
    std::optional<std::string> readHandOff (int connection, juce::String& refusal)
    {
        std::string text;
        std::vector<char> buffer (16 * 1024);
        for (;;)
        {
            const auto got = ::recv (connection, buffer.data(), buffer.size(), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                refusal = errnoText ("reading");
                return std::nullopt;
            }
            if (got == 0)
                return text;
            text.append (buffer.data(), static_cast<std::size_t> (got));
            if (text.size() > longestHandOff)
            {
                refusal = "more than " + juce::String (longestHandOff) + " bytes";
                return std::nullopt;
            }
        }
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
    if (::mkdir (path.c_str(), privateFolderMode) != 0 && errno != EEXIST)
        return juce::Result::fail (errnoText ("making the instance folder"));

    struct stat status
    {
    };
    if (::lstat (path.c_str(), &status) != 0)
        return juce::Result::fail (errnoText ("checking the instance folder"));
    if (! S_ISDIR (status.st_mode) || status.st_uid != ::geteuid())
        return juce::Result::fail ("The instance folder is a link, not a folder, or another user's: "
                                   + folder.getFullPathName());
    if ((status.st_mode & 07777) != privateFolderMode && ::chmod (path.c_str(), privateFolderMode) != 0)
        return juce::Result::fail (errnoText ("setting the instance folder's mode"));
    return juce::Result::ok();
}

juce::String joinCommandLine (int argc, const char* const* argv)
{
    juce::String text;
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
    if (socketPath.size() >= sizeof (sockaddr_un::sun_path))
    {
        failure = "The instance socket's path is too long: " + juce::String (socketPath);
        return;
    }

    std::error_code error;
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
    const auto address = addressOf (socketPath);
    ::unlink (address.sun_path);
    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    while ((connected = ::connect (connection, reinterpret_cast<const sockaddr*> (&address), sizeof (address))) != 0
           && (errno == EINTR || errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN)
           && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (connectPause);

    const auto text = commandLine.toStdString();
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
    receiver = std::make_shared<Receiver> (std::move (newReceiver));
    acceptor = startProgramThread ([this] { acceptHandOffs(); });
}

SingleInstance::~SingleInstance()
{
    if (acceptor.joinable())
    {
        const char stop = 0;
        while (::write (stopPipe[1], &stop, 1) < 0 && errno == EINTR)
        {
        }
        acceptor.join();
    }
    for (const int fd : { listenFd, stopPipe[0], stopPipe[1] })
        if (fd >= 0)
            ::close (fd);
}

void SingleInstance::acceptHandOffs()
{
    for (;;)
    {
        pollfd watched[] = { { listenFd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
        if (::poll (watched, 2, -1) < 0 && errno != EINTR)
            return;
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents == 0)
            continue;

        const int connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
        {
            takeHandOff (connection);
            ::close (connection);
        }
    }
}

// The kernel vouches for the sender's user; the folder's mode alone would not
// stop root, or a process given the socket through another way.
void SingleInstance::takeHandOff (int connection)
{
    ucred peer {};
    socklen_t size = sizeof (peer);
    juce::String refusal;
    std::optional<std::string> text;
    if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        refusal = errnoText ("reading the sender's credentials");
    else if (peer.uid != ::geteuid())
        refusal = "sent by user " + juce::String (peer.uid);
    else if (::setsockopt (connection, SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof (readLimit)) != 0)
        refusal = errnoText ("setting the read limit");
    else
        text = readHandOff (connection, refusal);

    if (! text)
    {
        logWarning (LoggerId::general, ("Single instance: a hand-off was refused, " + refusal).toStdString());
        return;
    }

    juce::MessageManager::callAsync (
        [weakReceiver = std::weak_ptr<Receiver> (receiver),
         commandLine = juce::String::fromUTF8 (text->data(), static_cast<int> (text->size()))]
        {
            if (const auto alive = weakReceiver.lock())
                (*alive) (commandLine);
        });
}
} // namespace tolvin
