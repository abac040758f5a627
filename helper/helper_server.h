#pragma once

#include "helper/helper_rpc_interface.h"

#include <atomic>
#include <functional>

namespace tolvin
{
/** Serves the helper's interface on a listening Unix socket: one connection
    per call, each on a thread of its own. A call is first admitted, then its
    one request frame read and performed, and its reply sent; a refused call
    and a frame that breaks the format get status 5, then the connection
    closes. */
class HelperServer
{
public:
    /** Answers 0 to serve the peer of a connected socket, 5 to refuse it. */
    using Admission = std::function<int (int connectedSocket)>;

    /** The most calls served at once; more are refused. */
    static constexpr int maxConcurrentCalls = 1234;

    /** Borrows the interface, which must outlive every call. */
    HelperServer (Admission admission, HelperRpcInterface& rpc);

    /** Accepts calls on the listening socket until accepting fails (the socket
        was shut down or closed); returns that errno. */
    int run (int listeningSocket);

    /** Handles one call on a connected socket and closes it; blocks for the call's length. */
    void serve (int connectedSocket);

private:
    const Admission admission;
    HelperRpcInterface& rpc;
    std::atomic<int> callsRunning { 0 };
};
} // namespace tolvin
