// A stand-in of the privileged helper for the client's tests: started with a
// caller ID, it listens where the real helper would and answers every call
// at once, as the environment tells it:
//   TOLVIN_FAKE_HELPER_LOG     file that gets a line per start and per call
//   TOLVIN_FAKE_HELPER_RESULT  Execute's result (default 0)
//   TOLVIN_FAKE_HELPER_REFUSE  when set, every call is refused (status 5)
//   TOLVIN_FAKE_HELPER_DELAY   milliseconds to wait before listening
// Shutdown ends it without a reply, as the helper does; so does the end of the
// test process that started it.
#include "foundation/helper_rpc_endpoint.h"
#include "foundation/helper_rpc_protocol.h"
#include "foundation/helper_rpc_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace
{
std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

void note (const std::string& line)
{
    std::ofstream (environment ("TOLVIN_FAKE_HELPER_LOG"), std::ios::app) << line << std::endl;
}

std::string describe (const tolvin::HelperRequest& request)
{
    switch (request.operation)
    {
        case tolvin::HelperOperation::ping: return "ping";
        case tolvin::HelperOperation::getVersion: return "version";
        case tolvin::HelperOperation::shutdown: return "shutdown";
        case tolvin::HelperOperation::execute: break;
    }
    std::string line = "execute " + request.command;
    for (const auto& argument : request.arguments)
        line += " " + argument;
    return line;
}

int listenAt (const std::string& path)
{
    // Root keeps the folder open to everyone (the real helper lets users reach
    // their sockets there); a user keeps a folder of their own closed.
    ::mkdir (std::string (path, 0, path.rfind ('/')).c_str(), ::geteuid() == 0 ? 0755 : 0700);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (fd, 16) != 0)
        return -1;
    return fd;
}
} // namespace

int main (int argc, char** argv)
{
    // Ends with the test process (not with the thread that started it, which
    // is what PR_SET_PDEATHSIG would watch).
    std::thread (
        [parent = ::getppid()]
        {
            while (::getppid() == parent)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            std::_Exit (1);
        })
        .detach();
    if (argc < 2)
        return 1;
    note (std::string ("start ") + argv[1]);

    if (const auto delay = environment ("TOLVIN_FAKE_HELPER_DELAY"); ! delay.empty())
        std::this_thread::sleep_for (std::chrono::milliseconds (std::stoi (delay)));

    const auto socket = tolvin::helperSocketPath (tolvin::getHelperSocketFolder (::geteuid() == 0), argv[1]);
    const int listener = socket.path.empty() ? -1 : listenAt (socket.path);
    if (listener < 0)
        return 1;

    const bool refuse = ! environment ("TOLVIN_FAKE_HELPER_REFUSE").empty();
    const auto result = environment ("TOLVIN_FAKE_HELPER_RESULT");
    for (;;)
    {
        const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        const auto frame = tolvin::receiveHelperFrame (connection);
        const auto request = frame.outcome == tolvin::ReceivedHelperFrame::frame
                                 ? tolvin::decodeHelperRequest (frame.payload)
                                 : std::nullopt;
        if (request)
        {
            note (describe (*request));
            if (request->operation == tolvin::HelperOperation::shutdown && ! refuse)
            {
                ::unlink (socket.path.c_str());
                return 0;
            }
            tolvin::HelperReply reply;
            reply.status = refuse ? tolvin::helperStatusAccessDenied : tolvin::helperStatusOk;
            reply.executeResult = result.empty() ? 0 : std::stoi (result);
            tolvin::sendHelperFrame (connection, tolvin::encodeHelperReply (request->operation, reply));
        }
        ::close (connection);
    }
}
