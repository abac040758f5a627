#include "app/process_lock.h"
#include "app/received_url.h"
#include "app/single_instance.h"

#include "foundation/logging.h"
#include "tests/support/case_name.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;

    constexpr int probeTimeoutMs = 30'000;

    /** Runs the instance probe with the arguments; its exit code, or -1 when it did not finish. */
    int runProbe (const juce::StringArray& arguments)
    {
        juce::ChildProcess probe;
        juce::StringArray command { TOLVIN_INSTANCE_PROBE };
        command.addArray (arguments);
        if (! probe.start (command) || ! probe.waitForProcessToFinish (probeTimeoutMs))
            return -1;
        return static_cast<int> (probe.getExitCode());
    }

    /** Reads the process's output until it says "held" (true) or ends; a debug
        build's JUCE writes its own line first. */
    bool printsHeld (juce::ChildProcess& process)
    {
        std::string output;
        char c = 0;
        while (! output.ends_with ("held") && process.readProcessOutput (&c, 1) == 1)
            output += c;
        return output.ends_with ("held");
    }

    /** Hands the arguments over as a later start does. */
    int handOff (const juce::StringArray& arguments)
    {
        juce::StringArray probeArguments { "hand-off" };
        probeArguments.addArray (arguments);
        return runProbe (probeArguments);
    }

    /** The instance folder and the program's data below a test folder of their own. */
    class InstanceFolders : public ::testing::Test
    {
    protected:
        test::TempFolder temp;
        test::ScopedEnvironmentVariable runtime { "XDG_RUNTIME_DIR", (temp / "run").getFullPathName().toStdString() };
        test::ScopedEnvironmentVariable cache { "TOLVIN_TEMP_DIR", (temp / "tmp").getFullPathName().toStdString() };
        juce::File folder = temp / "run/tolvin-vesk";
    };

    /** A running first instance that keeps what it receives. */
    class SingleInstanceHandOff : public InstanceFolders
    {
    protected:
        void SetUp() override
        {
            first = std::make_unique<SingleInstance> ("");
            ASSERT_EQ (first->getRole(), SingleInstance::Role::first) << first->getFailure();
            first->startReceiving ([this] (const juce::String& commandLine) { received.push_back (commandLine); });
        }

        bool receivedCount (std::size_t count)
        {
            return test::pumpMessagesUntil ([&] { return received.size() >= count; }, 10s);
        }

        /** After a refused hand-off: the next one is still taken, and only it, and the log says why the first was not.
         */
        void expectOnlyTheNextHandOffTaken (const test::LogCapture& log, const std::string& refusal)
        {
            ASSERT_EQ (handOff ({ "app.tolvin://oidc/logout" }), 0);
            ASSERT_TRUE (receivedCount (1));
            test::pumpMessagesFor (100ms);
            EXPECT_EQ (received, (std::vector<juce::String> { "app.tolvin://oidc/logout" }));
            EXPECT_TRUE (log.contains ("Single instance: a hand-off was refused, " + refusal))
                << ::testing::PrintToString (log.texts());
        }

        std::unique_ptr<SingleInstance> first;
        std::vector<juce::String> received;
    };

    struct RecordingTarget : ReceivedUrlTarget
    {
        void handleBrowserCallback (const CurlUrl& redirect) override
        {
            calls.push_back ("signin " + redirect.getQueryParameters()["code"]);
        }
        void handleLogoutCallback() override { calls.push_back ("signout"); }
        void bringToFront() override { calls.push_back ("front"); }

        std::vector<std::string> calls;
    };

    struct HandOffCase
    {
        const char* what;
        juce::StringArray arguments;
        juce::String commandLine;
        std::vector<std::string> calls;
    };

    class HandOffOfALaterStart : public SingleInstanceHandOff, public ::testing::WithParamInterface<HandOffCase>
    {
    };

    TEST_P (HandOffOfALaterStart, ReachesTheFirstInstanceAsItsCommandLine)
    {
        ASSERT_EQ (handOff (GetParam().arguments), 0);
        ASSERT_TRUE (receivedCount (1));
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0], GetParam().commandLine);

        RecordingTarget target;
        handleReceivedCommandLine (received[0], target);
        EXPECT_EQ (target.calls, GetParam().calls);
    }

    INSTANTIATE_TEST_SUITE_P (Cases, HandOffOfALaterStart,
                              ::testing::Values (HandOffCase { "a quoted redirect",
                                                               { "\"app.tolvin://oidc/cb?code=c1&state=s\"" },
                                                               "\"app.tolvin://oidc/cb?code=c1&state=s\"",
                                                               { "signin c1", "front" } },
                                                 HandOffCase { "a sign out redirect",
                                                               { "app.tolvin://oidc/logout" },
                                                               "app.tolvin://oidc/logout",
                                                               { "signout", "front" } },
                                                 HandOffCase { "no arguments", {}, "", {} },
                                                 HandOffCase { "a flag before the redirect",
                                                               { "--quit-on-error", "app.tolvin://oidc/cb?code=c2" },
                                                               "--quit-on-error app.tolvin://oidc/cb?code=c2",
                                                               {} },
                                                 HandOffCase { "an argument with blanks",
                                                               { "a b", "\"c d\"", "e" },
                                                               "\"a b\" \"c d\" e",
                                                               {} },
                                                 HandOffCase { "the longest command line",
                                                               { juce::String::repeatedString ("x", longestHandOff) },
                                                               juce::String::repeatedString ("x", longestHandOff),
                                                               {} }),
                              test::NameFromWhat());

    TEST_F (SingleInstanceHandOff, RefusesAnOversizedHandOffAndTakesTheNext)
    {
        const test::LogCapture log (getGeneralLogger());
        EXPECT_NE (handOff ({ juce::String::repeatedString ("x", longestHandOff + 1) }), -1);
        expectOnlyTheNextHandOffTaken (log, "more than 65536 bytes");
    }

    // The folder's mode keeps other users out; should the socket be reachable
    // anyway, the sender's user, which the kernel vouches for, decides.
    TEST_F (SingleInstanceHandOff, RefusesAHandOffFromAnotherUser)
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "sending as another user needs root";

        for (auto up = folder; up != temp.get().getParentDirectory(); up = up.getParentDirectory())
            ASSERT_EQ (::chmod (up.getFullPathName().toRawUTF8(), 0755), 0);
        const auto socketPath = folder.getChildFile ("instance.socket").getFullPathName().toStdString();
        ASSERT_EQ (::chmod (socketPath.c_str(), 0777), 0);

        const test::LogCapture log (getGeneralLogger());
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // Only calls that are safe between fork and exit in a threaded process.
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy (address.sun_path, socketPath.c_str(), socketPath.size() + 1);
            const char text[] = "app.tolvin://oidc/cb?code=stranger";
            const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            const bool connected =
                ::setresgid (65534, 65534, 65534) == 0 && ::setresuid (65534, 65534, 65534) == 0
                && ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
            // The instance may refuse the stranger before reading, which fails
            // this send; whether it was refused is what the log and the
            // received hand-offs say, not whether the send won that race.
            if (connected)
                ::send (fd, text, sizeof (text) - 1, MSG_NOSIGNAL);
            ::_exit (connected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the stranger could not connect";

        expectOnlyTheNextHandOffTaken (log, "sent by user 65534");
    }

    // A sender of one byte now and then, never closing, holds no later hand-off
    // up, and is cut off at the limit however often it sends.
    TEST_F (SingleInstanceHandOff, ATricklingSenderDelaysNoOtherAndIsCutOffAtTheLimit)
    {
        const test::LogCapture log (getGeneralLogger());
        const auto socketPath = folder.getChildFile ("instance.socket").getFullPathName().toStdString();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        std::atomic<bool> stop { false };
        std::thread trickler (
            [&]
            {
                for (int i = 0; i < 40 && ! stop; ++i)
                {
                    ::send (fd, "b", 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for (200ms);
                }
            });
        const std::string refusal = "Single instance: a hand-off was refused, not sent whole within 2 s";

        ASSERT_EQ (handOff ({ "app.tolvin://oidc/logout" }), 0);
        ASSERT_TRUE (receivedCount (1));
        EXPECT_FALSE (log.contains (refusal)) << "the later hand-off waited for the trickling one";
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return log.contains (refusal); }, 10s))
            << ::testing::PrintToString (log.texts());
        stop = true;
        trickler.join();
        ::close (fd);
        test::pumpMessagesFor (100ms);
        EXPECT_EQ (received, (std::vector<juce::String> { "app.tolvin://oidc/logout" }));
    }

    TEST_F (SingleInstanceHandOff, AHandOffAfterTheFirstInstanceWentIsDropped)
    {
        ASSERT_EQ (handOff ({ "app.tolvin://oidc/logout" }), 0);
        // Without the message loop the hand-off waits in the queue of messages.
        std::this_thread::sleep_for (200ms);
        first.reset();
        test::pumpMessagesFor (100ms);
        EXPECT_TRUE (received.empty());
    }

    TEST_F (InstanceFolders, TheNextStartAfterTheFirstInstanceWentIsTheFirst)
    {
        std::optional<SingleInstance> earlier (std::in_place, "");
        ASSERT_EQ (earlier->getRole(), SingleInstance::Role::first);
        EXPECT_EQ (handOff ({}), 0) << "a later start while it runs hands over";

        earlier.reset();
        EXPECT_TRUE (folder.getChildFile ("instance.socket").exists()) << "the ended instance leaves its socket";
        EXPECT_EQ (handOff ({}), 3) << "it is the first, over the left socket";

        const SingleInstance next ("");
        EXPECT_EQ (next.getRole(), SingleInstance::Role::first) << next.getFailure();
    }

    TEST_F (InstanceFolders, TheFolderIsTheUsersOwnWithMode0700)
    {
        ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
        const SingleInstance instance ("");
        ASSERT_EQ (instance.getRole(), SingleInstance::Role::first) << instance.getFailure();
        struct stat status
        {
        };
        ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_EQ (status.st_mode & 07777, 0700u);
    }

    TEST_F (InstanceFolders, RefusesAFolderThatIsALinkOrAFile)
    {
        ASSERT_TRUE ((temp / "elsewhere").createDirectory().wasOk());
        ASSERT_TRUE ((temp / "run").createDirectory().wasOk());
        for (const bool link : { true, false })
        {
            folder.deleteRecursively (false);
            ASSERT_TRUE (link ? (temp / "elsewhere").createSymbolicLink (folder, true) : folder.create().wasOk());
            const SingleInstance instance ("");
            EXPECT_EQ (instance.getRole(), SingleInstance::Role::failed) << link;
            EXPECT_TRUE (instance.getFailure().contains ("a link, not a folder, or another user's"))
                << instance.getFailure();
            EXPECT_FALSE ((temp / "elsewhere/instance.lock").exists());
        }
    }

    TEST_F (InstanceFolders, WithoutARuntimeFolderTheUsersTemporaryFolderServes)
    {
        const test::ScopedEnvironmentVariable noRuntime { "XDG_RUNTIME_DIR", std::nullopt };
        EXPECT_EQ (getInstanceFolder(), temp / "tmp/tolvin-vesk");
        const test::ScopedEnvironmentVariable relativeRuntime { "XDG_RUNTIME_DIR", "run" };
        EXPECT_EQ (getInstanceFolder(), temp / "tmp/tolvin-vesk");
    }

    TEST (JoinCommandLine, QuotesArgumentsWithBlanksAsJuceDoes)
    {
        struct Case
        {
            std::vector<const char*> argv;
            const char* text;
        };
        const Case cases[] = {
            { { "tolvin-vesk" }, "" },
            { { "tolvin-vesk", "app.tolvin://oidc/cb?code=1" }, "app.tolvin://oidc/cb?code=1" },
            { { "tolvin-vesk", "--verbose", "a b", "\"c d\"" }, "--verbose \"a b\" \"c d\"" },
            { { "tolvin-vesk", "", "x" }, "x" },
        };
        for (const auto& c : cases)
            EXPECT_EQ (joinCommandLine (static_cast<int> (c.argv.size()), c.argv.data()), c.text) << c.text;
    }

    TEST_F (InstanceFolders, AHeldProcessLockDelaysTheStartByTheLimitThenItGoesOn)
    {
        juce::ChildProcess holder;
        ASSERT_TRUE (holder.start (juce::StringArray { TOLVIN_INSTANCE_PROBE, "hold-process-lock" }));
        ASSERT_TRUE (printsHeld (holder));

        const test::LogCapture log (getGeneralLogger());
        const auto started = std::chrono::steady_clock::now();
        const ProcessLock waited (300ms);
        EXPECT_GE (std::chrono::steady_clock::now() - started, 300ms);
        EXPECT_FALSE (waited.isEntered());
        EXPECT_TRUE (log.contains ("Process lock: TolvinVeskProcessLock not taken within 300 ms"))
            << ::testing::PrintToString (log.texts());

        ASSERT_TRUE (holder.kill());
        ASSERT_TRUE (holder.waitForProcessToFinish (5'000));
        const ProcessLock taken (5s);
        EXPECT_TRUE (taken.isEntered());
    }
} // namespace
} // namespace tolvin
