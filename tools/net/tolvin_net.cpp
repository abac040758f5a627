// tolvin-net: the network layer from outside, over the program's HTTP context.
//
//   tolvin-net get URL   prints the reply's status, content type, length and body
//   tolvin-net status    prints "reachable" or "unreachable": the web API's
//                        status check, as the program's network status makes it
//
// The web settings' environment variables (TOLVIN_API_BASE ...) choose the services.
// Exit codes: 0 success (reachable), 1 failure (unreachable), 2 wrong arguments.
#include "net/http_curl_context.h"
#include "net/network_status.h"

#include <iostream>
#include <string_view>

namespace
{
using tolvin::HttpRequest;

/** Who the requests say they come from, as the program's own would. */
constexpr const char* userAgent = "TolvinVesk/1.4.0.0";

int usage()
{
    std::cerr << "usage:\n"
                 "  tolvin-net get URL\n"
                 "  tolvin-net status\n";
    return 2;
}

int get (const char* urlText)
{
    tolvin::HttpCurlContext http (userAgent);
    const auto reply = http.sendSync (HttpRequest (HttpRequest::Method::Get, tolvin::CurlUrl (urlText)));
    if (reply.error)
    {
        std::cerr << "tolvin-net: " << reply.error.message() << "\n";
        return 1;
    }

    std::cout << "status: " << reply.status << "\n"
              << "content-type: " << reply.contentType << "\n"
              << "content-length: " << reply.contentLength << "\n\n"
              << reply.body << std::flush;
    return reply.outcome() ? 1 : 0;
}

int status()
{
    tolvin::HttpCurlContext http (userAgent);
    const auto reachable =
        tolvin::NetworkStatus::isReachableBody (http.sendSync (tolvin::NetworkStatus::makeStatusRequest()).body);
    std::cout << (reachable ? "reachable" : "unreachable") << "\n";
    return reachable ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "get" && argc == 3)
        return get (argv[2]);
    if (command == "status" && argc == 2)
        return status();
    return usage();
}
