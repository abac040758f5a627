/*
 * Runs a Python server as a child process for an object's lifetime and steers it over HTTP. The
 * constructor starts it, reads one line of JSON from its standard output and keeps the base URLs
 * found there. Faults, log and token requests all go through controlBody, which finds its address
 * under the "control" entry of those URLs. The child is ended by stop, called from the destructor
 * and from the constructor's own failure paths.
 */
#include "tests/support/standin.h"

#include "tests/support/plain_http.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tolvin::test
{
namespace
{
    // Python's start and the sample catalogue take well under a second; the
    // margin is for loaded and sanitizer runs.
    constexpr int startTimeoutMs = 30000;
    constexpr auto stopTimeout = std::chrono::seconds (10);

    // Reads byte by byte up to the newline, which is dropped. One deadline covers the whole line,
    // so output that trickles in cannot extend the wait.
    std::string readLine (int fd)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (startTimeoutMs);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            // The time left is checked first because poll takes a negative timeout as waiting
            // without end.
            pollfd wait { fd, POLLIN, 0 };
            if (left.count() <= 0 || ::poll (&wait, 1, static_cast<int> (left.count())) <= 0)
                throw std::runtime_error ("Stand-in: no base URLs within the start time; so far: " + line);
            char c;
            // A read of 0 bytes means that the write end has closed, normally because the child
            // exited.
            if (::read (fd, &c, 1) != 1)
                throw std::runtime_error ("Stand-in: ended before it listened; it printed: " + line);
            if (c == '\n')
                return line;
            line += c;
        }
    }

    pid_t spawn (std::vector<std::string> arguments, int stdoutFd)
    {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_adddup2 (&actions, stdoutFd, STDOUT_FILENO);
        std::vector<char*> argv;
        // These pointers lead into the strings of arguments, which must stay unchanged until
        // posix_spawn returns.
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        pid_t child = -1;
        // Returns the error number itself instead of setting errno. The program is taken as a
        // path, with no search through PATH.
        const int failed = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy (&actions);
        if (failed != 0)
            throw std::runtime_error ("Stand-in: cannot start " + arguments[0]);
        return child;
    }

    std::string text (const juce::var& value)
    {
        return value.toString().toStdString();
    }
} // namespace

std::optional<std::string> StandinRequest::header (std::string_view name) const
{
    // HTTP header names ignore case, so "content-type" finds "Content-Type"; the first match wins.
    for (const auto& [headerName, value] : headers)
        if (juce::String (headerName).equalsIgnoreCase (juce::String (std::string (name))))
            return value;
    return std::nullopt;
}

Standin::Standin() : Standin (Options {}) {}

Standin::Standin (Options options)
{
    // Port 0 conventionally asks for any free port, so the address is known only from the line the
    // child prints.
    std::vector<std::string> arguments { TOLVIN_PYTHON,    TOLVIN_STANDIN_SERVER,
                                         "--port",         "0",
                                         "--auto-approve", "--exit-with-parent",
                                         "--data",         data.get().getFullPathName().toStdString() };
    if (options.sample)
        arguments.emplace_back ("--sample");
    if (options.https)
    {
        // Made before the spawn, because the child is given the paths of its files.
        tls.emplace();
        arguments.insert (arguments.end(), { "--tls-cert", tls->certificateFile().getFullPathName().toStdString(),
                                             "--tls-key", tls->keyFile().getFullPathName().toStdString() });
    }
    arguments.insert (arguments.end(), options.arguments.begin(), options.arguments.end());

    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that spawn makes as its
    // standard output does not inherit the flag.
    if (::pipe2 (out, O_CLOEXEC) != 0)
        throw std::runtime_error ("Stand-in: cannot make a pipe");
    try
    {
        pid = spawn (std::move (arguments), out[1]);
    }
    catch (...)
    {
        ::close (out[0]);
        ::close (out[1]);
        throw;
    }
    ::close (out[1]);
    // With this process's write end closed, the child's exit ends the read at once instead of
    // leaving it to run into the deadline.
    std::string line;
    try
    {
        line = readLine (out[0]);
    }
    catch (...)
    {
        ::close (out[0]);
        // The destructor does not run when the constructor throws, so the child has to be ended
        // here.
        stop();
        throw;
    }
    ::close (out[0]);
    bases = juce::JSON::parse (juce::String::fromUTF8 (line.c_str()));
    // Text that is not JSON parses to a void value, which fails this check as an array would.
    if (! bases.isObject())
    {
        stop();
        throw std::runtime_error ("Stand-in: printed no base URLs but: " + line);
    }
}

Standin::~Standin()
{
    stop();
}

std::string Standin::base (const std::string& name) const
{
    const juce::Identifier key (name);
    // Without this check a missing name would quietly give an empty string.
    if (! bases.hasProperty (key))
        throw std::out_of_range ("Stand-in: no base URL named " + name);
    return text (bases[key]);
}

const TestCertificate& Standin::certificate() const
{
    if (! tls)
        throw std::logic_error ("Stand-in: started without HTTPS");
    return *tls;
}

void Standin::stop()
{
    // Makes a second call harmless, and keeps kill from getting 0 or -1, which address whole
    // groups of processes.
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + stopTimeout;
    // Gives 0 while the child still runs; its id once reaped, or -1 on an error, ends the loop.
    while (::waitpid (pid, nullptr, WNOHANG) == 0)
    {
        // SIGKILL cannot be ignored, so the blocking wait after it can reap the child.
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    // Once reaped, the id may be given to another process and must not be signalled again.
    pid = -1;
}

std::string Standin::controlBody (const std::string& method, const std::string& name, const std::string& body) const
{
    const auto reply =
        plainHttpExchange (base ("control") + "/" + name, method, body, { "Content-Type: application/json" });
    if (reply.status != 200)
        throw std::runtime_error ("Stand-in: " + method + " /_standin/" + name + " answered "
                                  + std::to_string (reply.status) + ": " + reply.body);
    return reply.body;
}

juce::var Standin::control (const std::string& method, const std::string& name, const std::string& body) const
{
    // A reply that is not JSON gives a void value, not an exception; only a status other than 200
    // throws.
    return juce::JSON::parse (juce::String::fromUTF8 (controlBody (method, name, body).c_str()));
}

void Standin::addFault (const StandinFault& fault) const
{
    // The var below shares ownership by reference count, so the raw pointer is valid as long as
    // json lives.
    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    object->setProperty ("kind", juce::String (fault.kind));
    const std::pair<const char*, const std::string*> narrowing[] = { { "path", &fault.path },
                                                                     { "method", &fault.method },
                                                                     { "service", &fault.service } };
    // Empty fields are left out, not sent as "": a fault with only a kind and count 2 sends just
    // those two.
    for (const auto& [name, value] : narrowing)
        if (! value->empty())
            object->setProperty (name, juce::String (*value));
    if (fault.count > 0)
        object->setProperty ("count", fault.count);
    // Set last, so a parameter named like an earlier property replaces it.
    for (const auto& [name, value] : fault.parameters)
        object->setProperty (juce::Identifier (name), value);
    control ("POST", "faults", juce::JSON::toString (json, true).toStdString());
}

void Standin::clearFaults() const
{
    control ("DELETE", "faults");
}

std::vector<StandinRequest> Standin::requests() const
{
    // Read with nlohmann: a logged body may hold "\u0000", which JUCE's parser refuses.
    std::vector<StandinRequest> seen;
    const auto log = nlohmann::json::parse (controlBody ("GET", "log"));
    for (const auto& entry : log.at ("requests"))
    {
        // The values follow the order of the struct's members; the empty braces are the headers,
        // filled below. A missing key throws.
        StandinRequest request {
            entry.at ("service"), entry.at ("method"),     entry.at ("path"), entry.at ("query"), {},
            entry.at ("body"),    entry.at ("body_length")
        };
        for (const auto& [name, value] : entry.at ("headers").items())
            request.headers.emplace_back (name, value.get<std::string>());
        seen.push_back (std::move (request));
    }
    return seen;
}

void Standin::clearLog() const
{
    control ("DELETE", "log");
}

std::string Standin::accessToken() const
{
    return text (control ("POST", "token")["access_token"]);
}
} // namespace tolvin::test
