#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>

namespace tolvin
{
/** The helper's listening socket, or the step that failed. */
struct HelperListeningSocket
{
    int fd = -1;            ///< the listening socket (close-on-exec); -1 on failure
    std::string failedStep; ///< empty on success
    int errorCode = 0;      ///< errno of the failed step
};

/** Makes the socket folder and listens on the socket at path inside it.
    Elevated, the folder belongs to root with mode 0755 (anyone may reach the
    socket, nobody but root may replace it) and the socket is given to owner;
    otherwise the folder is the user's own with mode 0700. The socket's mode is
    0600 from the moment it exists. A folder that is a link, or that belongs
    to another user, is refused; a socket left by an ended helper (nobody
    answers it) is replaced, one in use is not (EADDRINUSE). Run at start-up,
    before other threads exist (it sets the umask for the bind). */
HelperListeningSocket listenOnHelperSocket (const juce::File& folder, const std::string& path, bool elevated,
                                            uid_t owner);
} // namespace tolvin
