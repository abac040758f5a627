#pragma once

#include "helper/helper_rpc_interface.h"

#include <condition_variable>
#include <functional>
#include <mutex>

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

    /** Borrows the interface, which must outlive the server. */
    HelperServer (Admission admission, HelperRpcInterface& rpc);
    /** Waits for the calls it runs to end. */
    ~HelperServer();

    HelperServer (const HelperServer&) = delete;
    HelperServer& operator= (const HelperServer&) = delete;

    /** Accepts calls on the listening socket until accepting fails for good
        (the socket was shut down or closed); returns that errno. Running out of
        descriptors or memory only pauses it. */
    int run (int listeningSocket);

    /** Handles one call on a connected socket and closes it; blocks for the call's length. */
    void serve (int connectedSocket);

private:
    bool startCall();
    void endCall();

    const Admission admission;
    HelperRpcInterface& rpc;

    std::mutex callsLock;
    std::condition_variable callsEnded;
    int callsRunning = 0; // guarded by callsLock
};
} // namespace tolvin
