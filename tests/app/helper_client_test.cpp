/*
 * Drives HelperClient through its whole life with a fake helper, a fake pkexec and, in one test,
 * the real helper: signature check, launch, ping, execute and shutdown. Each test sets the
 * environment or spoils the layout first, then calls the client, then compares the returned status
 * with the captured log and the lines the fake programs noted. The order matters, because a helper
 * process receives its environment when it is started. Further tests cover the uninstall package
 * folder and the choice of launch mode.
 */
#include "app/helper_client.h"

#include "tests/app/helper_client_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using test::HelperClientTest;

    // The exact list of noted lines proves that the second call neither starts nor pings again. It
    // also shows that runInstaller adds /VERYSILENT itself, while run passes on just the arguments
    // it was given.
    TEST_F (HelperClientTest, TheFirstRunStartsAndPingsTheHelperTheSecondOnlyExecutes)
    {
        auto client = makeClient();
        const auto first = client->run ("/opt/installer", { "/VERYSILENT" });
        const auto second = client->runInstaller ("/opt/other installer");

        EXPECT_EQ (first.status, helperOk);
        EXPECT_EQ (first.executeResult, 0);
        EXPECT_EQ (second, helperOk);
        EXPECT_EQ (helperLog(), (std::vector<std::string> { "start " + client->getSettings().callerId, "ping",
                                                            "execute /opt/installer /VERYSILENT",
                                                            "execute /opt/other installer /VERYSILENT" }));
    }

    TEST_F (HelperClientTest, TheHelperIsToldToShutDownWhenTheClientGoesOnlyWhenItWasStarted)
    {
        // This client never needed a helper, so destroying it must not start one merely to shut it
        // down.
        makeClient().reset();
        EXPECT_TRUE (helperLog().empty());

        auto client = makeClient();
        ASSERT_EQ (client->ensureRunning(), helperOk);
        client.reset();
        // Read straight after reset(), so the helper must have noted the shutdown by the time the
        // destructor returns.
        EXPECT_EQ (helperLogCount ("shutdown"), 1);
    }

    // A raw result from the helper and the status the client must make of it.
    struct ExecuteCase
    {
        int executeResult;
        int status;
        std::string logged; ///< a fragment of the error line, "" for none
    };

    void PrintTo (const ExecuteCase& c, std::ostream* out)
    {
        *out << "Execute result " << c.executeResult;
    }

    class HelperExecuteResult : public HelperClientTest, public ::testing::WithParamInterface<ExecuteCase>
    {
    };

    TEST_P (HelperExecuteResult, GivesTheClientStatusAndLogsTheFailure)
    {
        // Set before run starts the helper, since a later change would not reach a process that is
        // already running.
        const test::ScopedEnvironmentVariable result ("TOLVIN_FAKE_HELPER_RESULT",
                                                      std::to_string (GetParam().executeResult));
        auto client = makeClient();
        const auto outcome = client->run ("/opt/program", {});

        // The raw result is handed on unchanged beside the status, so a caller can still tell
        // apart the failures that share one status.
        EXPECT_EQ (outcome.status, GetParam().status);
        EXPECT_EQ (outcome.executeResult, GetParam().executeResult);
        if (GetParam().logged.empty())
            EXPECT_TRUE (log.texts().empty()) << log.texts().front();
        else
            EXPECT_EQ (log.count (GetParam().logged), 1) << ::testing::PrintToString (log.texts());
    }

    // Results from 9 up carry the program's exit code plus 9: 10 means 1, 12 means 3 and 264 means
    // 255. Even 9, exit code 0, counts as failed, because success is reported as 0. The nonzero
    // results below 9, including -1, mean that the program was not run to its end and give
    // helperRefusedProgram.
    INSTANTIATE_TEST_SUITE_P (
        HelperClient, HelperExecuteResult,
        ::testing::Values (
            ExecuteCase { 0, helperOk, "" }, ExecuteCase { 10, helperFailed, "/opt/program ended with exit code 1" },
            ExecuteCase { 12, helperFailed, "/opt/program ended with exit code 3" },
            ExecuteCase { 264, helperFailed, "ended with exit code 255" },
            ExecuteCase { 9, helperFailed, "ended with exit code 0" },
            ExecuteCase { 8, helperRefusedProgram, "did not run /opt/program to its end (8)" },
            ExecuteCase { 7, helperRefusedProgram, "(7)" }, ExecuteCase { 2, helperRefusedProgram, "(2)" },
            ExecuteCase { 1, helperRefusedProgram, "(1)" }, ExecuteCase { -1, helperRefusedProgram, "(-1)" }),
        [] (const auto& info)
        {
            // GoogleTest allows only letters, digits and underscores in these names, so -1 becomes
            // "minus_1".
            const int value = info.param.executeResult;
            return (value < 0 ? "minus_" : "") + std::to_string (std::abs (value));
        });

    TEST_F (HelperClientTest, ARefusedCallerStopsPingingAtOnceAndLaterCallsOnlyExecute)
    {
        const test::ScopedEnvironmentVariable refuse ("TOLVIN_FAKE_HELPER_REFUSE", "1");
        auto client = makeClient();
        // Declared after the client, so it runs while the client still exists and can give the
        // process ID. A helper that refuses its caller would not end by itself.
        const juce::ScopeGuard endHelper { [&] { endHelperOf (*client); } };

        EXPECT_EQ (client->ensureRunning(), helperUnreachable);
        EXPECT_EQ (helperLogCount ("ping"), 1);
        EXPECT_TRUE (log.contains ("refused this program (5)"));

        // The client remembers the refusal: this call goes straight to one execute, without a new
        // start or another ping.
        EXPECT_EQ (client->run ("/opt/program", {}).status, helperUnreachable);
        EXPECT_EQ (helperLogCount ("ping"), 1);
        EXPECT_EQ (helperLogCount ("execute"), 1);
        EXPECT_EQ (helperLogCount ("start"), 1);
    }

    // This test program lies outside the folder above the helper's, so the
    // helper refuses it.
    TEST_F (HelperClientTest, TheRealHelperRefusingThisProgramStopsThePingsAtOnce)
    {
        // With the variable unset, the real helper reads the trust folder that useRealHelper
        // writes into the layout.
        const test::ScopedEnvironmentVariable noTrustFolder ("TOLVIN_TRUST_DIR", std::nullopt);
        useRealHelper();
        auto client = makeClient();
        const juce::ScopeGuard endHelper { [&] { endHelperOf (*client); } };

        EXPECT_EQ (client->ensureRunning(), helperUnreachable);
        EXPECT_EQ (client->run ("/bin/true", {}).status, helperUnreachable);
        // A refusal is an answer, so it must be logged once and not be taken for a helper that is
        // still starting, which would show as "did not answer". The later call to run has a
        // message of its own that names the program.
        EXPECT_EQ (log.count ("refused this program (5)"), 1) << ::testing::PrintToString (log.texts());
        EXPECT_EQ (log.count ("did not answer"), 0);
        EXPECT_EQ (log.count ("refused this program's call to run /bin/true (5)"), 1);
    }

    TEST_F (HelperClientTest, TwoThreadsThatNeedTheHelperAtOnceStartItOnce)
    {
        // The delay keeps the first start going long enough for the other thread to arrive and
        // need the helper too.
        const test::ScopedEnvironmentVariable slowStart ("TOLVIN_FAKE_HELPER_DELAY", "300");
        auto client = makeClient();

        std::atomic<int> statuses[2] {};
        std::thread first ([&] { statuses[0] = client->run ("/opt/first", {}).status; });
        std::thread second ([&] { statuses[1] = client->run ("/opt/second", {}).status; });
        first.join();
        second.join();

        // The threads are joined before anything is compared. Which program ran first is left
        // open, so only the counts are checked: one start and one ping shared by both, and an
        // execute for each.
        EXPECT_EQ (statuses[0], helperOk);
        EXPECT_EQ (statuses[1], helperOk);
        EXPECT_EQ (helperLogCount ("start"), 1);
        EXPECT_EQ (helperLogCount ("ping"), 1);
        EXPECT_EQ (helperLogCount ("execute"), 2);
    }

    // How the launcher ends, in which mode, and the status that must come of it.
    struct LauncherCase
    {
        std::string what;
        HelperLaunchMode mode;
        int exitCode;
        int status;
    };

    class HelperLauncherEnd : public HelperClientTest, public ::testing::WithParamInterface<LauncherCase>
    {
    };

    // The helper file is a script that ends at once, and pkexec (on the PATH) a
    // script that ends with the code, as when the prompt is dismissed (126) or
    // pkexec refuses (127).
    TEST_P (HelperLauncherEnd, BeforeTheHelperListensFailsTheStartAndTheNextCallStartsAgain)
    {
        const auto& c = GetParam();
        (folder / "pkexec-exit").replaceWithText (juce::String (c.exitCode));
        // In direct mode this script is what ends with the code, in elevated mode the fake pkexec
        // does, so both get the same one.
        writeScript (helperFile, "exit " + std::to_string (c.exitCode));
        // The script replaced the signed helper, so without a new signature the start would fail
        // at the signature check and the launcher would never run.
        authority().signFile (helperFile);
        auto client = makeClient (c.mode);

        EXPECT_EQ (client->ensureRunning(), c.status);
        // A failed start is not remembered: this call launches again, which is why each message
        // below is counted twice.
        EXPECT_EQ (client->runInstaller ("/opt/installer"), c.status);
        EXPECT_EQ (log.count ("ended with exit code " + std::to_string (c.exitCode)), 2);
        EXPECT_EQ (
            log.count (c.status == helperElevationDeclined ? "could not be started (2)" : "could not be started (0)"),
            2);

        // pkexec gets the helper's path and then the caller ID, once for each of the two attempts.
        // In direct mode it must not be called at all.
        const auto expectedCall = helperFile.getFullPathName().toStdString() + " " + client->getSettings().callerId;
        const auto expectedCalls = c.mode == HelperLaunchMode::elevated ? std::vector<std::string> (2, expectedCall)
                                                                        : std::vector<std::string>();
        EXPECT_EQ (pkexecCalls(), expectedCalls);
    }

    // Exit code 126 means a declined prompt only when pkexec was used; from a helper started
    // directly it is an ordinary failure. Code 0 fails as well, since the helper ended before it
    // listened.
    INSTANTIATE_TEST_SUITE_P (
        HelperClient, HelperLauncherEnd,
        ::testing::Values (LauncherCase { "dismissed prompt", HelperLaunchMode::elevated, 126,
                                          helperElevationDeclined },
                           LauncherCase { "pkexec refuses", HelperLaunchMode::elevated, 127, helperFailed },
                           LauncherCase { "elevated helper ends with 0", HelperLaunchMode::elevated, 0, helperFailed },
                           LauncherCase { "direct helper ends with 1", HelperLaunchMode::direct, 1, helperFailed },
                           LauncherCase { "direct helper ends with 126", HelperLaunchMode::direct, 126, helperFailed }),
        test::NameFromWhat());

    // A way to damage the signed helper after the fixture has set it up.
    struct SignatureCase
    {
        std::string what;
        std::function<void (const juce::File& helper)> spoil;
    };

    class HelperSignature : public HelperClientTest, public ::testing::WithParamInterface<SignatureCase>
    {
    };

    TEST_P (HelperSignature, ThatFailsKeepsTheHelperFromStarting)
    {
        GetParam().spoil (helperFile);
        // Both modes must check the signature before launching, as elevation would otherwise give
        // the program higher rights first. The count of 2 below is one failure for each mode.
        for (const auto mode : { HelperLaunchMode::elevated, HelperLaunchMode::direct })
            EXPECT_EQ (makeClient (mode)->ensureRunning(), helperFailed);

        EXPECT_TRUE (pkexecCalls().empty());
        EXPECT_TRUE (helperLog().empty());
        EXPECT_EQ (log.count ("could not be started (1)"), 2);
    }

    // The signature lies in a file beside the helper with ".sig" added to its name, so deleting
    // that file leaves the program unsigned but otherwise whole.
    INSTANTIATE_TEST_SUITE_P (
        HelperClient, HelperSignature,
        ::testing::Values (SignatureCase { "unsigned", [] (const juce::File& helper)
                                           { helper.getSiblingFile (helper.getFileName() + ".sig").deleteFile(); } },
                           SignatureCase { "another signer",
                                           [] (const juce::File& helper) {
                                               // The same authority signs here under its other
                                               // signer, so a signature from a known authority is
                                               // not enough on its own.
                                               HelperClientTest::authority().signFile (
                                                   helper, test::TestSigningAuthority::Signer::otherName);
                                           } },
                           SignatureCase { "changed after signing",
                                           [] (const juce::File& helper) { helper.appendText ("changed"); } },
                           SignatureCase { "missing", [] (const juce::File& helper) { helper.deleteFile(); } }),
        test::NameFromWhat());

    // The structure starts zeroed and one byte less than its size is copied, so the path always
    // ends in a zero. A longer path is cut.
    sockaddr_un addressOf (const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        return address;
    }

    // Listens at a path as another process could, before the helper; counts
    // the connections it accepts and the bytes sent to it.
    class Squatter
    {
    public:
        explicit Squatter (std::string path) : socketPath (std::move (path))
        {
            // No helper has run yet, so the socket's folder may not exist, and bind does not
            // create it.
            juce::File (socketPath).getParentDirectory().createDirectory();
            const auto address = addressOf (socketPath);
            listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ (::bind (listener, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
            EXPECT_EQ (::listen (listener, 16), 0);
            // Started only once the socket listens, so a connection made right after the
            // constructor waits in the queue and is not refused.
            thread = std::thread ([this] { serve(); });
        }

        ~Squatter() { stop(); }

        /** Takes every connection made so far, then stops, so the counts are final. */
        void stop()
        {
            // Makes a second call harmless: the test stops the squatter before it reads the
            // counts, and the destructor then calls this again.
            if (! thread.joinable())
                return;
            // Connections are accepted in the order they were made, so the
            // last one, which says so, comes after every earlier one.
            const int last = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const auto address = addressOf (socketPath);
            ::connect (last, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
            ::send (last, stopWord.data(), stopWord.size(), MSG_NOSIGNAL);
            ::close (last);
            // The counters are plain members written by the thread, so they may be read only after
            // this join. The listener is closed afterwards because serve still uses it until then.
            thread.join();
            ::close (listener);
            ::unlink (socketPath.c_str());
        }

        // Connections accepted, without the one stop() makes. Final once stop() has returned.
        int connections = 0;
        std::size_t bytes = 0;

    private:
        static constexpr std::string_view stopWord = "stop";

        void serve()
        {
            for (;;)
            {
                const int connection = ::accept (listener, nullptr, nullptr);
                // One read: the client's end of the connection, or the first
                // bytes of what it sent, which a squatter would never answer.
                char buffer[256];
                // Blocks until the client sends something or closes. A close without data gives 0
                // and an error gives -1, which the next line turns into 0, so the connection is
                // still counted but adds no bytes.
                const auto count = ::recv (connection, buffer, sizeof (buffer), 0);
                const std::string received (buffer, static_cast<std::size_t> (std::max<ssize_t> (count, 0)));
                ::close (connection);
                // Checked before the counters change, so the closing connection is left out of
                // them.
                if (received == stopWord)
                    return;
                ++connections;
                bytes += received.size();
            }
        }

        std::string socketPath;
        int listener = -1;
        std::thread thread;
    };

    TEST_F (HelperClientTest, AServerSquattingTheSocketPathIsRefusedBeforeAnythingIsSent)
    {
        auto client = makeClient();
        // The client can name its socket before any start, which lets the squatter take the path
        // first.
        const auto socket = client->socketPath();
        ASSERT_FALSE (socket.path.empty()) << socket.error;
        Squatter squatter (socket.path);

        EXPECT_EQ (client->ensureRunning(), helperUnreachable);
        EXPECT_EQ (client->run ("/opt/program", {}).status, helperUnreachable);
        // Must come before the counts are compared, so that both earlier connections have been
        // taken.
        squatter.stop();

        // One connection for each of the two calls above. No bytes arrived on either, so the
        // client finds out who is listening before it sends even a ping.
        EXPECT_EQ (squatter.connections, 2);
        EXPECT_EQ (squatter.bytes, 0u);
        EXPECT_EQ (log.count ("not the launched helper"), 2) << ::testing::PrintToString (log.texts());
        EXPECT_EQ (helperLogCount ("ping"), 0);
    }

    TEST_F (HelperClientTest, AnUninstallPackageIsRunSilentlyAndItsFolderDeletedOnlyAfterSuccess)
    {
        const auto uninstall = getUninstallPackagesFolder();
        // Ends the test unless the folder lies inside the temporary one, because runUninstaller
        // deletes a folder below it.
        ASSERT_EQ (uninstall, folder / "common/Tolvin/uninstall");
        const auto package = uninstall.getChildFile ("com.tolvin.synth");
        writeScript (package.getChildFile ("uninstall"), "exit 0");

        {
            // Limited to this block, so the second client's helper starts without it. The result
            // 10 stands for exit code 1, and after that failure the package must remain for
            // another attempt.
            const test::ScopedEnvironmentVariable failing ("TOLVIN_FAKE_HELPER_RESULT", "10");
            EXPECT_EQ (makeClient()->runUninstaller ("com.tolvin.synth"), helperFailed);
            EXPECT_TRUE (package.isDirectory());
        }

        EXPECT_EQ (makeClient()->runUninstaller ("com.tolvin.synth"), helperOk);
        EXPECT_FALSE (package.exists());
        // Both the failed and the successful attempt reached the helper with the same silent
        // command.
        EXPECT_EQ (helperLogCount ("execute " + package.getChildFile ("uninstall").getFullPathName().toStdString()
                                   + " /VERYSILENT"),
                   2);
    }

    TEST_F (HelperClientTest, UninstallPackagesAreTheVisibleFoldersThatBeginWithThePrefix)
    {
        // The uninstall folder has not been created yet, and that must give an empty list.
        EXPECT_TRUE (findUninstallPackages ("").isEmpty());

        const auto uninstall = getUninstallPackagesFolder();
        for (const auto* name :
             { "com.tolvin.synth", "com.tolvin.drums", "com.other.synth", ".com.tolvin.hidden", "COM.TOLVIN.UPPER" })
            uninstall.getChildFile (name).createDirectory();
        // A plain file with a fitting name, which must not be taken for a package.
        uninstall.getChildFile ("com.tolvin.file").replaceWithText ("not a package");

        // The order of the found folders is not part of the contract, so both sides are compared
        // sorted. The sort respects case, which puts "COM" before "com".
        auto sorted = [] (juce::StringArray names)
        {
            names.sort (false);
            return names;
        };
        EXPECT_EQ (sorted (findUninstallPackages ("com.tolvin.")),
                   (juce::StringArray { "com.tolvin.drums", "com.tolvin.synth" }));
        // An empty prefix finds every visible folder, including the upper-case one that
        // "com.tolvin." missed because the prefix respects case. The folder that begins with a dot
        // stays out even here.
        EXPECT_EQ (sorted (findUninstallPackages ("")), (juce::StringArray { "COM.TOLVIN.UPPER", "com.other.synth",
                                                                             "com.tolvin.drums", "com.tolvin.synth" }));
        EXPECT_TRUE (findUninstallPackages ("net.").isEmpty());
    }

    TEST (HelperLaunchMode, IsDirectOnlyWhenTheVariableSaysDirect)
    {
        struct Case
        {
            std::optional<std::string> value;
            HelperLaunchMode mode;
        };
        // Only the exact lower-case word chooses the direct mode. Unset, empty, differently cased
        // and unknown values all fall back to elevated.
        for (const auto& c :
             { Case { std::nullopt, HelperLaunchMode::elevated }, Case { "direct", HelperLaunchMode::direct },
               Case { "Direct", HelperLaunchMode::elevated }, Case { "", HelperLaunchMode::elevated },
               Case { "pkexec", HelperLaunchMode::elevated } })
        {
            // Made anew in each round, so no value carries over to the next case; std::nullopt
            // removes the variable.
            const test::ScopedEnvironmentVariable launch ("TOLVIN_HELPER_LAUNCH", c.value);
            EXPECT_EQ (helperLaunchModeFromEnvironment(), c.mode) << c.value.value_or ("(unset)");
        }
    }
} // namespace
} // namespace tolvin
