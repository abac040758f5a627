#pragma once

#include "foundation/helper_rpc_protocol.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

namespace tolvin
{
/** Who must be listening on the helper's socket: the process this program
    launched, of the expected user, running the helper file that was verified. */
struct HelperServerIdentity
{
    uid_t user;
    pid_t process;
    juce::File executable;
};

/** Why a call did not bring a reply. */
struct HelperCallFailure
{
    enum Kind
    {
        unreachable,  ///< no connection, or it broke before a whole reply arrived (code: errno, 0 for an early end)
        notTheHelper, ///< the process listening is not the helper (code: its process ID)
        badRequest,   ///< the request cannot be put in a frame (code 0)
        badReply      ///< what came back is no reply to the operation (code 0)
    };

    Kind kind;
    int code;
    /** What went wrong, for the log. */
    std::string detail;
};

/** Makes one call on a connection of its own: connects, checks the server
    before anything is sent, sends the request and reads the reply. With a
    time limit, a reply that takes longer is a failure (unreachable, ETIMEDOUT);
    without one the call waits as long as the helper takes (Execute runs the
    program to its end). Any thread; calls may run at once. */
std::variant<HelperReply, HelperCallFailure> callHelper (const std::string& socket, const HelperServerIdentity& server,
                                                         const HelperRequest& request,
                                                         std::optional<std::chrono::milliseconds> replyTimeLimit);
} // namespace tolvin
