// tolvin-net: the network layer from outside, over the program's HTTP context.
//
//   tolvin-net get URL   prints the reply's status, content type, length and body
//   tolvin-net status    prints "reachable" or "unreachable": the web API's
//                        status check, as the program's network status makes it
//   tolvin-net [--verbose] signin [--silent] [--browser scripted] [REDIRECT]
//                        signs in: opens the sign-in page and takes the browser's
//                        "app.tolvin://" redirect as REDIRECT or on standard input;
//                        --silent uses only the stored token; --browser scripted
//                        follows the page without a person; prints
//                        "Signed in; refresh in N s"
//   tolvin-net [--verbose] signout
//                        signs in silently, then out, revoking both tokens; prints "Signed out"
//   tolvin-net download URL FILE [--sha256 HEX]
//                        downloads into FILE, resuming what a stopped run left;
//                        prints progress and the "Download: ..." lines, then
//                        "Complete: FILE" or the failure ("Checksum mismatch", "503" ...)
//
// The web settings' environment variables (TOLVIN_API_BASE ...) choose the services;
// sign-in logs to the "tolvin-net" log folder, every line with --verbose.
// --help (or -h) prints the usage on standard output.
// Exit codes: 0 success (reachable), 1 failure (unreachable), 2 wrong arguments.
#include "foundation/build_info.h"
#include "foundation/help_request.h"
#include "foundation/known_folders.h"
#include "foundation/logging.h"
#include "net/http_curl_context.h"
#include "net/network_status.h"
#include "tools/net/download_command.h"
#include "tools/net/sign_in_commands.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace
{
using tolvin::HttpRequest;

void printUsage (std::ostream& out)
{
    out << "usage:\n"
           "  tolvin-net get URL\n"
           "  tolvin-net status\n"
           "  tolvin-net [--verbose] signin [--silent] [--browser scripted] [REDIRECT]\n"
           "  tolvin-net [--verbose] signout\n"
           "  tolvin-net download URL FILE [--sha256 HEX]\n";
}

int usage()
{
    printUsage (std::cerr);
    return 2;
}

int get (const char* urlText)
{
    tolvin::HttpCurlContext http (tolvin::build::userAgent);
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
    tolvin::HttpCurlContext http (tolvin::build::userAgent);
    const auto reachable =
        tolvin::NetworkStatus::isReachableBody (http.sendSync (tolvin::NetworkStatus::makeStatusRequest()).body);
    std::cout << (reachable ? "reachable" : "unreachable") << "\n";
    return reachable ? 0 : 1;
}

/** The arguments after "signin", or none when they do not fit. */
std::optional<tolvin::tools::SignInOptions> parseSignIn (const std::vector<std::string_view>& arguments)
{
    tolvin::tools::SignInOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--silent")
            options.silent = true;
        else if (arguments[i] == "--browser" && i + 1 < arguments.size() && arguments[i + 1] == "scripted")
        {
            options.scripted = true;
            ++i;
        }
        else if (arguments[i].starts_with ("app.tolvin://") && options.redirect.empty())
            options.redirect = arguments[i];
        else
            return std::nullopt;
    }
    if (options.silent && (options.scripted || ! options.redirect.empty()))
        return std::nullopt;
    return options;
}

/** Logs into the tool's own log file: info and above, every line when verbose;
    with console, the lines' texts go to standard output too. */
std::shared_ptr<spdlog::sinks::sink> startLogging (bool verbose, bool console = false)
{
    const auto file = tolvin::getLogDirectory ("tolvin-net").getChildFile ("tolvin-net.log");
    return tolvin::initialiseLogging (file, verbose ? tolvin::logTrace : tolvin::logInfo, console, console ? "%v" : "");
}
} // namespace

int main (int argc, char** argv)
{
    if (tolvin::asksForHelp (argc, argv))
    {
        printUsage (std::cout);
        return 0;
    }
    std::vector<std::string_view> arguments (argv + 1, argv + argc);
    const auto verbose = ! arguments.empty() && arguments.front() == "--verbose";
    if (verbose)
        arguments.erase (arguments.begin());
    const auto command = arguments.empty() ? std::string_view() : arguments.front();

    if (command == "get" && arguments.size() == 2 && ! verbose)
        return get (argv[argc - 1]);
    if (command == "status" && arguments.size() == 1 && ! verbose)
        return status();
    if (command == "signin")
        if (const auto options = parseSignIn ({ arguments.begin() + 1, arguments.end() }))
        {
            const auto logging = startLogging (verbose);
            return tolvin::tools::signIn (*options);
        }
    if (command == "download" && ! verbose
        && (arguments.size() == 3 || (arguments.size() == 5 && arguments[3] == "--sha256")))
    {
        const auto logging = startLogging (false, true);
        return tolvin::tools::download (std::string (arguments[1]), std::string (arguments[2]),
                                        arguments.size() == 5 ? std::optional<std::string> (arguments[4])
                                                              : std::nullopt);
    }
    if (command == "signout" && arguments.size() == 1)
    {
        const auto logging = startLogging (verbose);
        return tolvin::tools::signOut();
    }
    return usage();
}
