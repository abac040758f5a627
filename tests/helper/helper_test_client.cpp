// A client of the real helper for its end-to-end tests, speaking the wire
// format through foundation/helper_rpc_protocol.h: started with the socket's
// path, it reads one command a line on standard input and answers one line
// on standard output, all from this one process (the helper pins it):
//   ping | version | shutdown           -> "status S" ("version" adds " version N TEXT")
//   execute PATH<TAB>ARG<TAB>...        -> "status S result R"
//   raw HEX                             -> the bytes as they are, then "status S"
// A connection closed without a reply answers "closed"; one that cannot be
// made "connect-failed ERRNO". Connecting is tried for up to 10 s while the
// helper is still starting.

#include "foundation/helper_rpc_protocol.h"
#include "foundation/helper_rpc_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
using namespace tolvin;

int connectWhileStarting (const std::string& path)
{
    for (int tries = 0;; ++tries)
    {
        const int socket = connectToHelperSocket (path);
        if (socket >= 0 || (errno != ENOENT && errno != ECONNREFUSED) || tries == 200)
            return socket;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

std::vector<std::uint8_t> fromHex (const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back (static_cast<std::uint8_t> (std::stoi (text.substr (i, 2), nullptr, 16)));
    return bytes;
}

std::string call (const std::string& path, HelperOperation operation, const std::vector<std::uint8_t>& frame)
{
    const int socket = connectWhileStarting (path);
    if (socket < 0)
        return "connect-failed " + std::to_string (errno);

    sendHelperFrame (socket, frame);
    ::shutdown (socket, SHUT_WR);
    const auto received = receiveHelperFrame (socket);
    ::close (socket);

    if (received.outcome != ReceivedHelperFrame::frame)
        return "closed";
    const auto reply = decodeHelperReply (operation, received.payload);
    if (! reply)
        return "malformed reply";

    auto line = "status " + std::to_string (reply->status);
    if (reply->status == helperStatusOk && operation == HelperOperation::getVersion)
        line += " version " + std::to_string (reply->versionData.size()) + " " + reply->versionData.c_str();
    if (reply->status == helperStatusOk && operation == HelperOperation::execute)
        line += " result " + std::to_string (reply->executeResult);
    return line;
}

std::string perform (const std::string& path, const std::string& line)
{
    const auto blank = line.find (' ');
    const auto command = line.substr (0, blank);
    const auto rest = blank == std::string::npos ? std::string() : line.substr (blank + 1);

    HelperRequest request;
    if (command == "ping")
        request.operation = HelperOperation::ping;
    else if (command == "version")
        request.operation = HelperOperation::getVersion;
    else if (command == "shutdown")
        request.operation = HelperOperation::shutdown;
    else if (command == "execute")
    {
        request.operation = HelperOperation::execute;
        std::istringstream fields (rest);
        std::getline (fields, request.command, '\t');
        for (std::string argument; std::getline (fields, argument, '\t');)
            request.arguments.push_back (argument);
    }
    else if (command == "raw")
        return call (path, HelperOperation::ping, fromHex (rest));
    else
        return "unknown command";

    return call (path, request.operation, encodeHelperRequest (request).value());
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " SOCKET\n";
        return 2;
    }

    for (std::string line; std::getline (std::cin, line);)
        std::cout << perform (argv[1], line) << std::endl;
    return 0;
}
