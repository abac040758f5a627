/*
 * Runs real client processes against CallerAdmission over a Unix socket and checks which of them
 * it answers with admission. A Layout builds the folders in a temporary root, copies and signs the
 * clients, and owns the Listener whose accepted connections go to admit(). FirstCallTest makes one
 * call to a fresh admission per row, while PinnedClientTest starts from a client that is already
 * admitted and looks at later calls and at the client's end. A client connects as soon as it
 * starts and then takes one-byte commands over its first connection, so each start or command is
 * followed by one accept.
 */
#include "helper/caller_admission.h"

#include "foundation/logging.h"
#include "tests/helper/reported_reasons.h"
#include "tests/helper/running_program.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <latch>
#include <optional>
#include <thread>

namespace tolvin
{
namespace
{
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;
    using ::testing::IsEmpty;
    using Signer = test::TestSigningAuthority::Signer;

    const test::TestSigningAuthority& authority()
    {
        // Built on first use and shared by the tests of this process, so the clients a Layout
        // signs and the trust folder its admission reads come from the same authority.
        static const test::TestSigningAuthority shared;
        return shared;
    }

    /** The listening end of the connections the clients make. */
    class Listener
    {
    public:
        explicit Listener (const juce::File& socketFile) : path (socketFile.getFullPathName().toStdString())
        {
            // Zeroed, and filled with at most one byte less than its size, so the path stays
            // null-terminated. A socket path must fit in that space to be bound whole.
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            path.copy (address.sun_path, sizeof (address.sun_path) - 1);
            if (listening < 0 || ::bind (listening, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
                || ::listen (listening, 8) != 0)
                throw std::runtime_error ("Cannot listen on " + path);
        }

        // Closing a client's first connection ends its command loop, so a client still running
        // then exits by itself.
        ~Listener()
        {
            for (int connection : connections)
                ::close (connection);
            ::close (listening);
        }

        /** The next client's connection, owned by the listener. */
        int accept() { return connections.emplace_back (::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC)); }

        const std::string path;

    private:
        // Opened before the constructor's body runs, which checks the result together with bind
        // and listen. The close-on-exec flag keeps the socket out of the client programs the tests
        // start.
        const int listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::vector<int> connections;
    };

    /** The main program's folder "vesk" with the helper's folder "vesk/bin",
        a link "link" to "vesk", and clients copied in where a test puts them. */
    class Layout
    {
    public:
        Layout()
        {
            // Creates "vesk" on the way, which the link made next points to.
            helperFolder().createDirectory();
            (root / "vesk").createSymbolicLink (root / "link", false);
        }

        juce::File helperFolder() const { return root / "vesk/bin"; }

        /** A copy of the test client at the relative path, signed when a signer is given. */
        juce::File client (const juce::String& relativePath, std::optional<Signer> signer = Signer::expected) const
        {
            const auto program = test::copyProgram (juce::File (TOLVIN_ADMISSION_CLIENT), root / relativePath);
            // Without a signer the copy stays as it is, which is what the "unsigned" row needs.
            if (signer)
                authority().signFile (program, *signer);
            return program;
        }

        /** A started client connected to the listener: the process and the helper's end of its connection. */
        std::pair<std::unique_ptr<test::RunningProgram>, int> connect (const juce::File& program)
        {
            // The program has to be started first, because accept blocks until a client connects.
            // Starting one client at a time is also what matches the connection to its process.
            auto running = std::make_unique<test::RunningProgram> (program, std::vector { listener.path });
            return { std::move (running), listener.accept() };
        }

        CallerAdmission admission (CallerAdmission::LostClientHandler onLost, const char* helperFolderPath = "vesk/bin",
                                   uid_t owner = ::getuid()) const
        {
            return { root / helperFolderPath, CodeSignatureTrust (authority().trustFolder()), owner,
                     std::move (onLost) };
        }

        // Declared before the listener, whose socket file lies in this folder: the folder exists
        // before bind and outlives the listening socket.
        test::TempFolder root;
        Listener listener { root / "s" };
    };

    struct FirstCallCase
    {
        const char* name;
        const char* client;
        // Nothing here means that the client is left unsigned.
        std::optional<Signer> signer;
        /** The helper's folder as the admission is given it. */
        const char* helperFolder;
        /** Added to the test's own user to give the user the helper serves. */
        uid_t otherOwner;
        bool deletedAfterStart;
        // What admit must return. An answer other than CallerAdmission::admitted also calls for
        // exactly one "Admission: refused" line in the log.
        int answer;
    };

    class FirstCallTest : public ::testing::TestWithParam<FirstCallCase>
    {
    };

    TEST_P (FirstCallTest, AdmitsOnlyASignedProgramOfTheOwnerRunFromTheFolderAboveTheHelpers)
    {
        const auto& row = GetParam();
        Layout layout;
        const auto program = layout.client (row.client, row.signer);
        const auto [client, connection] = layout.connect (program);
        // The client has connected by now, so it is surely running and only its file goes away.
        // The admission then has to judge a process whose executable no longer exists on disk.
        if (row.deletedAfterStart)
            program.deleteFile();
        // Declared before the admission, which holds its callback, so that it is destroyed after
        // it.
        test::ReportedReasons lost;
        auto admission = layout.admission (lost.callback(), row.helperFolder, ::getuid() + row.otherOwner);
        const test::LogCapture log (getGeneralLogger());

        EXPECT_EQ (admission.admit (connection), row.answer);

        EXPECT_EQ (log.count ("Admission: refused"), row.answer == CallerAdmission::admitted ? 0 : 1)
            << ::testing::PrintToString (log.texts());
    }

    // The row's name becomes the test's suffix, so it must be unique and consist of letters,
    // digits and underscores.
    INSTANTIATE_TEST_SUITE_P (
        Cases, FirstCallTest,
        ::testing::Values (
            FirstCallCase { "signed_in_the_folder_above", "vesk/client", Signer::expected, "vesk/bin", 0, false, 0 },
            FirstCallCase { "helper_folder_named_through_a_link", "vesk/client", Signer::expected, "link/bin", 0, false,
                            0 },
            FirstCallCase { "in_the_helpers_own_folder", "vesk/bin/client", Signer::expected, "vesk/bin", 0, false, 5 },
            // Linux paths are case-sensitive: "Vesk" is another folder than "vesk".
            FirstCallCase { "in_the_folder_above_written_in_another_letter_case", "Vesk/client", Signer::expected,
                            "vesk/bin", 0, false, 5 },
            FirstCallCase { "unsigned", "vesk/client", std::nullopt, "vesk/bin", 0, false, 5 },
            FirstCallCase { "signed_by_another_name", "vesk/client", Signer::otherName, "vesk/bin", 0, false, 5 },
            FirstCallCase { "run_by_another_user", "vesk/client", Signer::expected, "vesk/bin", 1, false, 5 },
            FirstCallCase { "deleted_after_it_started", "vesk/client", Signer::expected, "vesk/bin", 0, true, 5 }),
        [] (const auto& info) { return std::string (info.param.name); });

    /** A layout whose client "vesk/client" is admitted and so pinned; told
        'x', it runs the signed "vesk/next". */
    class PinnedClientTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Signed by the expected signer and placed in the same folder as the client, so
            // neither its signature nor its place can explain a refusal after the exec.
            const auto next = layout.client ("vesk/next").getFullPathName().toStdString();
            client = std::make_unique<test::RunningProgram> (layout.client ("vesk/client"),
                                                             std::vector { layout.listener.path, next });
            // The client reads its commands from this first connection only. Later connections
            // just carry further calls.
            connection = layout.listener.accept();
            ASSERT_EQ (admission.admit (connection), CallerAdmission::admitted);
        }

        /** Tells the client one command and takes the connection it makes then. */
        int nextConnection (const char* command)
        {
            // After "c" the same program connects once more. After "x" the program it turns into
            // connects on starting, so both commands lead to one new connection to accept.
            EXPECT_EQ (::write (connection, command, 1), 1);
            return layout.listener.accept();
        }

        // The order matters at the end: the client goes first, then the admission, and only then
        // the reasons its callback writes to and the folder with the socket.
        Layout layout;
        test::ReportedReasons lost;
        CallerAdmission admission = layout.admission (lost.callback());
        std::unique_ptr<test::RunningProgram> client;
        int connection = -1;
    };

    TEST_F (PinnedClientTest, OnlyTheFirstClientIsServedOnEveryLaterCall)
    {
        // Signed and in the right folder, so this program would pass as a first caller. It is
        // refused only because another process is pinned already.
        const auto program = layout.client ("vesk/other");
        const auto [second, secondConnection] = layout.connect (program);
        const auto [third, thirdConnection] = layout.connect (program);
        EXPECT_EQ (admission.admit (secondConnection), CallerAdmission::accessDenied);
        EXPECT_EQ (admission.admit (thirdConnection), CallerAdmission::accessDenied);

        // The refusals in between must not have replaced or dropped the pin.
        EXPECT_EQ (admission.admit (nextConnection ("c")), CallerAdmission::admitted);
    }

    // exec keeps the process ID and the start time: only the executable tells
    // the admitted client from the program it now runs.
    TEST_F (PinnedClientTest, TheAdmittedProcessIsRefusedOnceItRunsAnotherExecutable)
    {
        EXPECT_EQ (admission.admit (nextConnection ("x")), CallerAdmission::accessDenied);
    }

    TEST_F (PinnedClientTest, ItsEndIsReportedAtOnce)
    {
        // No call to admit follows, so the report has to come from the admission's own watching of
        // the process.
        client->kill();

        EXPECT_THAT (lost.within (std::chrono::seconds (30)), ElementsAre (HasSubstr ("has ended")));
    }

    TEST_F (PinnedClientTest, AfterTheWatchersStopItsEndIsNotReported)
    {
        // Must come before the kill, or the watcher could still report the end.
        admission.stopWatcher();
        client->kill();

        // A running watcher hears of the exit at once through its pidfd.
        EXPECT_THAT (lost.within (std::chrono::milliseconds (500)), IsEmpty());
    }

    TEST (CallerAdmission, PinsOneOfTwoClientsCallingFirstAtOnce)
    {
        Layout layout;
        const auto program = layout.client ("vesk/client");
        // Each round needs a new admission, since one that has pinned a client would refuse both
        // clients of the next round.
        for (int round = 0; round < 200; ++round)
        {
            test::ReportedReasons lost;
            auto admission = layout.admission (lost.callback());
            // Both clients are connected before the threads start, so that only the two calls of
            // admit race.
            const auto [a, aConnection] = layout.connect (program);
            const auto [b, bConnection] = layout.connect (program);

            // Releases the two threads together, once both have arrived.
            std::latch start (2);
            int answers[2] = {};
            std::thread other (
                [&]
                {
                    start.arrive_and_wait();
                    answers[1] = admission.admit (bConnection);
                });
            start.arrive_and_wait();
            answers[0] = admission.admit (aConnection);
            // Each thread writes its own element, and the join makes the other thread's answer
            // visible before the two are added.
            other.join();

            // With the answers 0 and 5 that the rows of FirstCallTest expect, one admitted client
            // gives 0 + 5 = 5. Two admitted would give 0, and two refused 10.
            EXPECT_EQ (answers[0] + answers[1], CallerAdmission::accessDenied) << "round " << round;
        }
    }

    TEST (OnClientLost, EndsTheProcessWithCode1AfterTheReasonReachedTheLogFile)
    {
        const test::TempFolder folder;
        const auto logFile = folder / "log.log";

        // Forked, not started afresh, so that the child writes into this test's folder.
        GTEST_FLAG_SET (death_test_style, "fast");
        // The statement runs in the forked child, so the file sink is added to the child's logger
        // and the logger of the other tests keeps its sinks.
        EXPECT_EXIT (
            {
                getGeneralLogger().sinks().push_back (
                    std::make_shared<spdlog::sinks::basic_file_sink_mt> (logFile.getFullPathName().toStdString()));
                onClientLost ("the client process 42 has ended");
            },
            ::testing::ExitedWithCode (1), "");
        GTEST_FLAG_SET (death_test_style, "threadsafe");

        // Read after the child has exited, so the reason is found only if it was written out
        // before the process ended.
        EXPECT_THAT (logFile.loadFileAsString().toStdString(), HasSubstr ("the client process 42 has ended"));
    }
} // namespace
} // namespace tolvin
