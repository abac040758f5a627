#pragma once

#include <string>
#include <vector>

namespace tolvin::test
{
struct PlainHttpReply
{
    int status = 0;
    std::string head; ///< the status line and the header lines, as received
    std::string body;
};

/** One HTTP/1.0 exchange on a connection of its own, for fixtures that must
    not depend on the network library: sends the method, the URL's path and
    query, the extra header lines ("Name: value") and the body, then reads the
    reply until the server closes. Throws std::runtime_error when the server
    cannot be reached or answers no HTTP. */
PlainHttpReply plainHttpExchange (const std::string& url, const std::string& method, const std::string& body = {},
                                  const std::vector<std::string>& headers = {});
} // namespace tolvin::test
