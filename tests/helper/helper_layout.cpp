/*
 * Starts the helper and its test client as separate processes and talks to them through pipes, for
 * tests that run the whole programs. HelperLayout prepares a temporary root with the programs,
 * trust folder and writable folders, then hands its paths, environment and user to
 * LaunchedProgram, which forks, drops to that user and executes. Tests then exchange lines with
 * the process and wait for its exit or kill it. Scripts written here leave a marker file when they
 * run, which shows whether the helper really ran them.
 */
#include "tests/helper/helper_layout.h"

#include "foundation/helper_rpc_endpoint.h"
#include "helper/helper_logging.h"
#include "tests/helper/running_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tolvin::test
{
namespace
{
    // Limits each wait for more output, not the whole line: a line arriving in pieces starts the
    // wait anew with every piece.
    constexpr int lineWaitMilliseconds = 30000;

    // The pointers lead into the texts, which must stay alive and unchanged while the result is
    // used. The closing null is the end mark execve needs.
    std::vector<char*> pointersTo (const std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (const auto& text : texts)
            pointers.push_back (const_cast<char*> (text.c_str()));
        pointers.push_back (nullptr);
        return pointers;
    }
} // namespace

FileStatus fileStatus (const juce::File& file)
{
    // The word struct is required, since the function stat hides the type of the same name.
    struct stat status
    {
    };
    EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &status), 0) << file.getFullPathName();
    // Keeps the permission, set-ID and sticky bits and drops the file type. After a failed lstat
    // the zeroed status gives mode 0 and owner 0.
    return { static_cast<mode_t> (status.st_mode & 07777), status.st_uid };
}

// GoogleTest finds this by its name and prints the mode in octal when a comparison fails.
void PrintTo (const FileStatus& status, std::ostream* out)
{
    *out << "mode " << std::oct << status.mode << std::dec << " owned by " << status.owner;
}

juce::File writeScript (const juce::File& file, const juce::String& body, const TestSigningAuthority& authority,
                        std::optional<TestSigningAuthority::Signer> signer)
{
    // The marker is touched before the body, so it appears even when the body fails. No byte order
    // mark is written, because "#!" must be the file's first two bytes.
    file.replaceWithText ("#!/bin/sh\ntouch '" + ranMarkerOf (file).getFullPathName() + "'\n" + body + "\n", false,
                          false, "\n");
    file.setExecutePermission (true);
    if (signer)
        authority.signFile (file, *signer);
    return file;
}

juce::File ranMarkerOf (const juce::File& script)
{
    return juce::File (script.getFullPathName() + ".ran");
}

LaunchedProgram::LaunchedProgram (const juce::File& program, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment, uid_t user, gid_t group)
{
    const auto path = program.getFullPathName().toStdString();
    std::vector<std::string> argumentTexts { path };
    argumentTexts.insert (argumentTexts.end(), arguments.begin(), arguments.end());
    // Built before the fork, because allocating memory is not allowed in the child.
    const auto argv = pointersTo (argumentTexts);
    const auto envp = pointersTo (environment);

    // Close-on-exec keeps these ends out of other programs started meanwhile. The copies dup2
    // makes as descriptors 0 and 1 do not carry the flag and survive the exec.
    int toChild[2], fromChild[2];
    if (::pipe2 (toChild, O_CLOEXEC) != 0 || ::pipe2 (fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error ("Cannot make pipes");

    const bool changeUser = ::geteuid() != user;
    child = ::fork();
    if (child == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        ::dup2 (toChild[0], 0);
        ::dup2 (fromChild[1], 1);
        // The groups have to change while the process is still privileged, as it may no longer do
        // so after setuid. A failure here shows as exit code 126, a failed exec as 127.
        if (changeUser && (::setgroups (0, nullptr) != 0 || ::setgid (group) != 0 || ::setuid (user) != 0))
            ::_exit (126);
        ::execve (path.c_str(), argv.data(), envp.data());
        ::_exit (127);
    }

    ::close (toChild[0]);
    ::close (fromChild[1]);
    // The child's ends are closed here by now. With its writing end still open, readLine would
    // never see the output end.
    input = toChild[1];
    output = fromChild[0];
    if (child < 0)
        throw std::runtime_error ("Cannot start " + path);
}

LaunchedProgram::~LaunchedProgram()
{
    kill();
    ::close (input);
    ::close (output);
}

void LaunchedProgram::writeLine (const std::string& line)
{
    const auto text = line + "\n";
    ::signal (SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, writing to a program that has ended merely fails instead of ending the
    // tests. The caller notices it by the empty answer of readLine.
    [[maybe_unused]] const auto written = ::write (input, text.data(), text.size());
}

std::string LaunchedProgram::readLine()
{
    for (;;)
    {
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            // One read may bring several lines or part of one: from "ok\nne" this returns "ok" and
            // keeps "ne" for the next call.
            auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return line;
        }

        pollfd ready { output, POLLIN, 0 };
        char buffer[4096];
        if (::poll (&ready, 1, lineWaitMilliseconds) <= 0)
            return {};
        const auto got = ::read (output, buffer, sizeof (buffer));
        if (got <= 0)
            return {};
        pending.append (buffer, static_cast<std::size_t> (got));
    }
}

std::string LaunchedProgram::ask (const std::string& line)
{
    // The answer is the oldest line not yet read, so earlier output has to be read before asking.
    writeLine (line);
    return readLine();
}

std::optional<int> LaunchedProgram::waitForExit (std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (child > 0)
    {
        int status = 0;
        // Returns 0 at once while the program still runs. It is asked before the deadline is
        // checked, so even a limit of zero finds a program that has already ended.
        const auto ended = ::waitpid (child, &status, WNOHANG);
        if (ended == child)
        {
            // The process is reaped and its ID may be reused, so kill() must not signal it any
            // more. A second wait returns nothing.
            child = -1;
            // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137.
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return std::nullopt;
}

void LaunchedProgram::kill()
{
    if (child <= 0)
        return;
    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    child = -1;
}

HelperLayout::HelperLayout (std::string callerIdToUse)
    : callerId (std::move (callerIdToUse)), user (::geteuid() == 0 ? nobodyUser : ::geteuid()),
      group (::geteuid() == 0 ? nobodyUser : ::getegid())
{
    // The programs may run as another user than the one who made the folder, and that user has to
    // be able to enter it.
    const auto root = temp.get();
    ::chmod (root.getFullPathName().toRawUTF8(), 0755);

    helper = copyProgram (juce::File (TOLVIN_VESK_HELPER), root.getChildFile ("bin/tolvin-vesk-helper"));
    client = copyProgram (juce::File (TOLVIN_HELPER_TEST_CLIENT), root.getChildFile ("tolvin-helper-test-client"));
    authority.signFile (client);
    authority.writeTrustFolder (root.getChildFile ("trust"));

    // Handing a folder over uses the user and group, which the initialisers above have set by now.
    runtime = writableFolder ("run");
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    appData = writableFolder ("appdata");
    writableFolder ("programs");

    socketPath = helperSocketPath (runtime.getChildFile ("tolvin-vesk-helper"), callerId).path;
}

std::vector<std::string> HelperLayout::environment() const
{
    return { "PATH=/usr/bin:/bin", "HOME=" + appData.getFullPathName().toStdString(),
             "XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString(),
             "TOLVIN_LOCAL_APP_DATA_DIR=" + appData.getFullPathName().toStdString() };
}

LaunchedProgram HelperLayout::startHelper (std::optional<std::vector<std::string>> arguments,
                                           const std::vector<std::string>& extraEnvironment) const
{
    auto environmentToUse = environment();
    for (const auto& entry : extraEnvironment)
    {
        // The name keeps its "=", so that "HOME=/x" replaces "HOME=" but not a longer name
        // beginning with HOME. An entry must contain "=": without one the name is empty and would
        // remove every entry present.
        const auto name = entry.substr (0, entry.find ('=') + 1);
        std::erase_if (environmentToUse, [&] (const std::string& present) { return present.starts_with (name); });
        environmentToUse.push_back (entry);
    }
    // An empty list given by the caller is kept and starts the helper without arguments. Only a
    // missing list stands for the caller ID.
    return LaunchedProgram (helper, arguments.value_or (std::vector<std::string> { callerId }), environmentToUse, user,
                            group);
}

LaunchedProgram HelperLayout::startClient() const
{
    return LaunchedProgram (client, { socketPath }, environment(), user, group);
}

juce::File HelperLayout::script (const juce::String& name, const juce::String& body,
                                 std::optional<TestSigningAuthority::Signer> signer) const
{
    const auto file = writeScript (getRoot().getChildFile ("programs").getChildFile (name), body, authority, signer);
    // Comes after writing and signing, so that the finished file changes its owner.
    handOver (file);
    return file;
}

juce::File HelperLayout::ranMarker (const juce::String& name) const
{
    return ranMarkerOf (getRoot().getChildFile ("programs").getChildFile (name));
}

juce::File HelperLayout::writableFolder (const juce::String& name) const
{
    const auto folder = getRoot().getChildFile (name);
    folder.createDirectory();
    handOver (folder);
    return folder;
}

juce::String HelperLayout::log() const
{
    return appData.getChildFile ("Tolvin/logs")
        .getChildFile (helperApplicationId)
        .getChildFile ("log.log")
        .loadFileAsString();
}

void HelperLayout::handOver (const juce::File& file) const
{
    // Without root there is nothing to do, since the programs then run as the test's own user, who
    // made the file.
    if (::geteuid() == 0 && ::chown (file.getFullPathName().toRawUTF8(), user, group) != 0)
        throw std::runtime_error ("Cannot hand over " + file.getFullPathName().toStdString());
}
} // namespace tolvin::test
