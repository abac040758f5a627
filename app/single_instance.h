#pragma once

#include "foundation/platform_lock_file.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tolvin
{
/** The longest command line a running instance accepts from a second start, in bytes. */
inline constexpr std::size_t longestHandOff = 64 * 1024;

/** The user's own folder of the running instance's socket and process lock:
    "tolvin-vesk" in $XDG_RUNTIME_DIR, or in the user's temporary folder when
    that variable does not name an absolute folder. Creates nothing. */
juce::File getInstanceFolder();

/** Makes the instance folder when missing, with mode 0700; refuses (with the
    reason) a folder that is a link, not a folder, or another user's. */
juce::Result prepareInstanceFolder (const juce::File& folder);

/** The command line as the application object receives it from JUCE: the
    arguments after the program's name, one blank between them, an argument
    holding a blank quoted unless it already is. */
juce::String joinCommandLine (int argc, const char* const* argv);

/** Keeps one instance of the program per user. Constructed before JUCE starts:
    the first start takes the instance lock and listens on the socket in the
    instance folder; a later start sends its whole command line there and
    should then end with exit code 0. The first instance stops listening when
    this object goes, so a start while it closes becomes the next first
    instance (and waits at the process lock). */
class SingleInstance
{
public:
    enum class Role
    {
        first,     ///< this process is the running instance
        handedOff, ///< the command line went to the running instance
        failed     ///< neither: see getFailure
    };

    /** How long a later start tries to reach a first instance that holds the
        lock but is not listening yet. */
    static constexpr std::chrono::milliseconds defaultConnectLimit { 5'000 };

    /** Claims the instance folder's lock or hands commandLine over. */
    explicit SingleInstance (const juce::String& commandLine,
                             std::chrono::milliseconds connectLimit = defaultConnectLimit);
    /** Stops listening; the message thread. */
    ~SingleInstance();

    Role getRole() const noexcept { return role; }
    /** Why the role is failed; empty otherwise. */
    const juce::String& getFailure() const noexcept { return failure; }

    /** For the first instance: from now on each command line handed over by
        the same user, up to longestHandOff bytes, reaches receiver on the message
        thread (others are refused with a warning on "general"). Hand-offs that
        came before wait in the socket's queue. Call once, on the message thread. */
    void startReceiving (std::function<void (const juce::String&)> receiver);

    SingleInstance (const SingleInstance&) = delete;
    SingleInstance& operator= (const SingleInstance&) = delete;

private:
    using Receiver = std::function<void (const juce::String&)>;

    void becomeFirst (const std::string& socketPath);
    void handOver (const std::string& socketPath, const juce::String& commandLine,
                   std::chrono::milliseconds connectLimit);
    void acceptHandOffs();
    /** Posts the command line to the receiver on the message thread. */
    void deliver (std::string text);

    Role role = Role::failed;
    juce::String failure;
    LockFileHold instanceLock; ///< held by the first instance
    int listenFd = -1;
    int stopPipe[2] = { -1, -1 };
    std::shared_ptr<Receiver> receiver; ///< message thread; posted hand-offs hold it weakly
    std::thread acceptor;
};
} // namespace tolvin
