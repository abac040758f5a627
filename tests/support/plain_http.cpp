/*
 * Makes one HTTP request over a plain socket. The URL is split into host, port and path, the
 * request is built as one string and written in one call, and the reply is gathered until the
 * connection ends, then cut at the first blank line into head and body. Failures to connect, send
 * or get a usable reply are thrown with the URL in the text.
 */
#include "tests/support/plain_http.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace tolvin::test
{
namespace
{
    constexpr int connectTimeoutMs = 5000;
    constexpr int replyTimeoutMs = 30000;

    struct Target
    {
        std::string host;
        int port = 80;
        std::string pathAndQuery; ///< sent as it stands
    };

    // "http://host:port/path?query" taken apart by hand: juce::URL would
    // decode and encode the query again, and a fixture must send it as given.
    Target split (const std::string& url)
    {
        const auto hostStart = url.find ("://");
        if (url.rfind ("http://", 0) != 0 || hostStart == std::string::npos)
            throw std::runtime_error ("Not a plain http URL: " + url);
        const auto pathStart = std::min (url.find ('/', hostStart + 3), url.size());
        const auto authority = url.substr (hostStart + 3, pathStart - hostStart - 3);
        const auto colon = authority.find (':');
        Target target { authority.substr (0, colon), 80, url.substr (pathStart) };
        if (colon != std::string::npos)
            target.port = std::atoi (authority.c_str() + colon + 1);
        if (target.pathAndQuery.empty())
            target.pathAndQuery = "/";
        return target;
    }
} // namespace

PlainHttpReply plainHttpExchange (const std::string& url, const std::string& method, const std::string& body,
                                  const std::vector<std::string>& headers)
{
    const auto target = split (url);
    juce::StreamingSocket socket;
    if (! socket.connect (target.host, target.port, connectTimeoutMs))
        throw std::runtime_error ("Cannot connect to " + url);

    // HTTP/1.0 keeps the server from sending a chunked body, and the closed connection marks the
    // reply's end, so the body needs no decoding.
    std::string request =
        method + " " + target.pathAndQuery + " HTTP/1.0\r\nHost: " + target.host + "\r\nConnection: close\r\n";
    for (const auto& line : headers)
        request += line + "\r\n";
    if (! body.empty())
        request += "Content-Length: " + std::to_string (body.size()) + "\r\n";
    request += "\r\n" + body;
    if (socket.write (request.data(), static_cast<int> (request.size())) != static_cast<int> (request.size()))
        throw std::runtime_error ("Cannot send a request to " + url);

    std::string received;
    char buffer[65536];
    for (;;)
    {
        // The time limit applies to each wait, not to the whole reply: a slow server that keeps
        // sending is not cut off.
        const int ready = socket.waitUntilReady (true, replyTimeoutMs);
        if (ready == 0)
            throw std::runtime_error ("No reply in time from " + url);
        // Without blocking for a full buffer, read returns what has arrived. A socket error leaves
        // the loop just as a close does, and the check below judges what was received.
        const int n = ready < 0 ? -1 : socket.read (buffer, sizeof (buffer), false);
        if (n <= 0)
            break;
        received.append (buffer, static_cast<size_t> (n));
    }
    const auto headEnd = received.find ("\r\n\r\n");
    if (received.rfind ("HTTP/", 0) != 0 || headEnd == std::string::npos)
        throw std::runtime_error ("No HTTP reply from " + url);
    // In "HTTP/1.0 404 Not Found" the first space is at 8, so atoi reads from 9 and stops after
    // 404.
    return { std::atoi (received.c_str() + received.find (' ') + 1), received.substr (0, headEnd),
             received.substr (headEnd + 4) };
}
} // namespace tolvin::test
