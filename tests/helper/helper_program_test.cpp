/*
 * Runs the helper and its client as separate processes in a folder layout made for each test, and
 * judges the helper by the client's answer lines, its exit code, its log and the files it leaves.
 * Where the helper is meant to serve, a test starts it, starts a client and sends commands, each
 * answered by one line. The helper pins the first client it serves, so the tests that send bad
 * frames or kill the client ping first. Where it is meant to give up at the start, the exit code
 * and log take the place of an answer.
 */
#include "foundation/build_info.h"
#include "foundation/helper_rpc_endpoint.h"
#include "foundation/helper_rpc_protocol.h"
#include "tests/helper/helper_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace tolvin
{
namespace
{
    using test::HelperLayout;
    using test::LaunchedProgram;
    using ::testing::HasSubstr;
    using ::testing::Not;
    using namespace std::chrono_literals;

    // Gives two digits a byte, high half first and without separators, as the client's raw command
    // reads them back in pairs: 0xd2 splits into 13 and 2 and becomes "d2".
    std::string hex (const std::vector<std::uint8_t>& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (const auto byte : bytes)
        {
            text.push_back (digits[byte >> 4]);
            text.push_back (digits[byte & 15]);
        }
        return text;
    }

    // The path and the arguments are parted by tabs, so an argument may hold blanks: "two words"
    // arrives as one argument. A tab or a line break inside an argument would split it.
    std::string executeLine (const juce::File& program, const std::vector<std::string>& arguments = {})
    {
        auto line = "execute " + program.getFullPathName().toStdString();
        for (const auto& argument : arguments)
            line += "\t" + argument;
        return line;
    }

    /** A socket that listens at path until the object goes; as root it is handed to user. */
    struct Squatter
    {
        Squatter (const std::string& path, uid_t user)
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            // The path must be shorter than sun_path, which holds 108 bytes on Linux; the zeroed
            // address then supplies the closing zero.
            std::memcpy (address.sun_path, path.data(), path.size());
            fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
            EXPECT_EQ (::listen (fd, 1), 0);
            if (::geteuid() == 0)
            {
                // A group of -1 leaves the group as it is.
                EXPECT_EQ (::chown (path.c_str(), user, static_cast<gid_t> (-1)), 0);
            }
        }
        // Closing ends the listening but does not remove the file at path. The test of an
        // abandoned socket depends on that leftover.
        ~Squatter() { ::close (fd); }
        int fd = -1;
    };
} // namespace

TEST (HelperProgram, ServesItsClientAloneAndShutsDownWithZero)
{
    HelperLayout layout;
    // Only the first argument counts as the caller ID; the two after it must neither stop the
    // start nor show up in the ID.
    auto helper = layout.startHelper (std::vector<std::string> { layout.getCallerId(), "extra", "ignored" });
    auto client = layout.startClient();

    EXPECT_EQ (client.ask ("ping"), "status 0");
    // The version's bytes with their closing zero.
    const std::string version (build::fullVersion);
    EXPECT_EQ (client.ask ("version"), "status 0 version " + std::to_string (version.size() + 1) + " " + version);

    // The socket in the user's own runtime folder, reachable by nobody else.
    const auto folder = layout.getRuntimeFolder().getChildFile ("tolvin-vesk-helper").getFullPathName().toStdString();
    EXPECT_EQ (layout.getSocketPath(), folder + "/app_tolvin_vesk_helper_" + layout.getCallerId());
    EXPECT_EQ (test::fileStatus (juce::File (folder)), (test::FileStatus { 0700, layout.getUser() }));
    EXPECT_EQ (test::fileStatus (juce::File (layout.getSocketPath())), (test::FileStatus { 0600, layout.getUser() }));

    // Another signed process in the right folder is refused once one is pinned; the first is still served.
    auto second = layout.startClient();
    EXPECT_EQ (second.ask ("ping"), "status 5");
    EXPECT_EQ (client.ask ("ping"), "status 0");

    // The client prints "closed" when its connection ends without a reply frame, so the helper
    // goes down here without answering the call that stops it.
    EXPECT_EQ (client.ask ("shutdown"), "closed");
    EXPECT_EQ (helper.waitForExit (20s), 0);
    EXPECT_FALSE (juce::File (layout.getSocketPath()).exists());

    const auto log = layout.log().toStdString();
    // The line break after the caller ID marks its end, so an ID with the extra arguments joined
    // to it would not match.
    for (const auto& line :
         { std::string ("Initialising..."), "Version: " + version, std::string ("Caller ID: tester_0123456789abcdef\n"),
           std::string ("Listening on "), std::string ("Shutting down"), std::string ("Shutdown complete") })
        EXPECT_THAT (log, HasSubstr (line));
}

TEST (HelperProgram, RunsOnlyVerifiedProgramsAndAnswersTheirResults)
{
    HelperLayout layout;
    auto helper = layout.startHelper();
    auto client = layout.startClient();

    const auto exitsWith3 = layout.script ("exits-3", "exit 3");
    const auto unsigned_ = layout.script ("unsigned", "exit 0", std::nullopt);

    // Status 0 says only that the call was accepted; the result tells what became of the program.
    // A script that ends with 3 gives 12, one that fails verification gives 2 and an empty path
    // gives 1.
    EXPECT_EQ (client.ask (executeLine (exitsWith3, { "/VERYSILENT", "two words" })), "status 0 result 12");
    EXPECT_TRUE (layout.ranMarker ("exits-3").exists());
    EXPECT_EQ (client.ask (executeLine (unsigned_)), "status 0 result 2");
    // The result is only what the helper claims; the missing marker shows that the refused script
    // did not run.
    EXPECT_FALSE (layout.ranMarker ("unsigned").exists());
    EXPECT_EQ (client.ask ("execute "), "status 0 result 1");

    const auto log = layout.log().toStdString();
    const auto path = exitsWith3.getFullPathName().toStdString();
    EXPECT_THAT (log, HasSubstr ("Executing: " + path + " /VERYSILENT two words\n"));
    EXPECT_THAT (log, HasSubstr ("Completed (12): " + path + " /VERYSILENT two words\n"));
    EXPECT_THAT (
        log, HasSubstr ("Execute: verification of " + unsigned_.getFullPathName().toStdString() + " failed (kind 1)"));
    EXPECT_THAT (log, HasSubstr ("Completed (2): "));
}

// The swap has to fall between the opening of the program and its run. The pause folder makes that
// moment reachable: the test waits for "opened", moves the unsigned script onto the program's path
// and creates "resume". The original ends with 3 and the replacement with 0, so result 12 and the
// two markers both tell which bytes ran.
TEST (HelperProgram, AProgramReplacedAtThePauseRunsTheVerifiedBytes)
{
    HelperLayout layout;
    const auto pause = layout.writableFolder ("pause");
    auto helper =
        layout.startHelper (std::nullopt, { "TOLVIN_HELPER_TEST_PAUSE_DIR=" + pause.getFullPathName().toStdString() });
    auto client = layout.startClient();

    const auto program = layout.script ("original", "exit 3");
    const auto replacement = layout.script ("replacement", "exit 0", std::nullopt);

    // The line is sent without reading the answer, because the answer belongs after the swap; ask
    // would wait for it here.
    client.writeLine (executeLine (program));
    // 2000 tries of 10 ms give the helper about 20 s to reach the pause.
    for (int tries = 0; tries < 2000 && ! pause.getChildFile ("opened").exists(); ++tries)
        std::this_thread::sleep_for (10ms);
    ASSERT_TRUE (pause.getChildFile ("opened").exists());
    // The move puts another file at the path instead of writing into the old one, so a descriptor
    // opened earlier still leads to the original bytes.
    ASSERT_TRUE (replacement.moveFileTo (program));
    pause.getChildFile ("resume").create();

    EXPECT_EQ (client.readLine(), "status 0 result 12");
    EXPECT_TRUE (layout.ranMarker ("original").exists());
    EXPECT_FALSE (layout.ranMarker ("replacement").exists());
}

TEST (HelperProgram, FramesThatBreakTheFormatGetStatus5AndTheHelperGoesOn)
{
    HelperLayout layout;
    auto helper = layout.startHelper();
    auto client = layout.startClient();
    // Once this ping is answered the client is the pinned one, so a later status 5 comes from the
    // frame and not from a refused client.
    ASSERT_EQ (client.ask ("ping"), "status 0");

    // Puts the payload's length in front as four bytes, lowest first: the 24 bytes of a ping give
    // 24, 0, 0, 0.
    const auto frameOf = [] (std::vector<std::uint8_t> payload)
    {
        std::vector<std::uint8_t> frame;
        for (int shift = 0; shift < 32; shift += 8)
            frame.push_back (static_cast<std::uint8_t> (payload.size() >> shift));
        for (const auto byte : payload)
            frame.push_back (byte);
        return frame;
    };
    const auto pingPayload = []
    {
        std::vector<std::uint8_t> bytes (helperInterfaceUuid.begin(), helperInterfaceUuid.end());
        for (const std::uint8_t byte : { 1, 0, 0, 0, 0, 0, 0, 0 }) // version 1.0, operation 0
            bytes.push_back (byte);
        return bytes;
    };
    // The index counts within the payload, without the length: 0 to 15 is the interface, 16 to 19
    // the version and 20 to 23 the operation. The length stays right, so the changed byte alone
    // can be the reason for a refusal.
    const auto changed = [&] (std::size_t index, std::uint8_t value)
    {
        auto bytes = pingPayload();
        bytes[index] = value;
        return frameOf (bytes);
    };
    // The argument count starts at index 41: 4 bytes of frame length, 24 of header, 4 of command
    // length and the 9 characters of /bin/true come before it. The bytes 1 and 1, lowest first,
    // read as 1 + 256 = 257, while a single argument follows.
    auto tooManyArguments = encodeHelperRequest ({ HelperOperation::execute, "/bin/true", { "a" } }).value();
    tooManyArguments[4 + 24 + 4 + 9] = 1; // the count's second byte: 257 arguments announced
    tooManyArguments[4 + 24 + 4 + 9 + 1] = 1;

    // The bytes 1, 0, 1, 0 read as 1 + 65536 = 65537, one more than 64 KiB, and no payload follows
    // them. The short frame announces 24 bytes and brings 21; the client ends its sending side
    // after each frame, so the helper meets the end instead of waiting for the other three.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases {
        { "another interface", changed (0, 0xd2) },
        { "version 2.0", changed (16, 2) },
        { "operation 4", changed (20, 4) },
        { "a byte after a ping",
          [&]
          {
              auto bytes = pingPayload();
              bytes.push_back (0);
              return frameOf (bytes);
          }() },
        { "a length above 64 KiB", { 1, 0, 1, 0 } },
        { "a frame cut short",
          [&]
          {
              auto frame = frameOf (pingPayload());
              frame.resize (frame.size() - 3);
              return frame;
          }() },
        { "an argument count past the arguments", tooManyArguments },
    };

    for (const auto& [name, frame] : cases)
    {
        EXPECT_EQ (client.ask ("raw " + hex (frame)), "status 5") << name;
        // A good ping after each bad frame shows that the helper still runs and that the client
        // has not lost its place.
        EXPECT_EQ (client.ask ("ping"), "status 0") << name;
    }
    EXPECT_THAT (layout.log().toStdString(), HasSubstr ("Server: refused a malformed request"));
}

TEST (HelperProgram, AKilledClientEndsTheHelperWithItsReason)
{
    HelperLayout layout;
    auto helper = layout.startHelper();
    auto client = layout.startClient();
    ASSERT_EQ (client.ask ("ping"), "status 0");

    // The ID is noted while the client still runs, since the log has to name exactly this process.
    const auto pid = client.processId();
    client.kill();
    EXPECT_EQ (helper.waitForExit (20s), 1);
    EXPECT_THAT (layout.log().toStdString(),
                 HasSubstr ("the client is lost (the client process " + std::to_string (pid) + " has ended)"));
    EXPECT_FALSE (juce::File (layout.getSocketPath()).exists()) << "the socket was left behind";
}

TEST (HelperProgram, AWrongCommandLineEndsItWith1BeforeAnySocket)
{
    // The last ID is made of plain letters, so its length alone can be what turns it down.
    const std::vector<std::tuple<const char*, std::vector<std::string>, const char*>> cases {
        { "no caller ID", {}, "Missing launch parameter" },
        { "blanks", { "three blank words" }, "Invalid caller ID" },
        { "a path", { "../../etc/x" }, "Invalid caller ID" },
        { "65 characters", { std::string (65, 'a') }, "Invalid caller ID" },
    };

    for (const auto& [name, arguments, line] : cases)
    {
        // A fresh layout for each case keeps the log and folders of one run from answering for the
        // next.
        HelperLayout layout;
        auto helper = layout.startHelper (arguments);
        EXPECT_EQ (helper.waitForExit (20s), 1) << name;

        const auto log = layout.log().toStdString();
        EXPECT_THAT (log, HasSubstr ("Initialising...")) << name;
        EXPECT_THAT (log, HasSubstr (std::string ("Version: ") + build::fullVersion)) << name;
        EXPECT_THAT (log, HasSubstr (line)) << name;
        // The capital C matters: "Invalid caller ID" does not contain this text, so only the line
        // for an accepted ID would match.
        EXPECT_THAT (log, Not (HasSubstr ("Caller ID: "))) << name;
        EXPECT_FALSE (layout.getRuntimeFolder().getChildFile ("tolvin-vesk-helper").exists()) << name;
    }
}

TEST (HelperProgram, ASocketInUseEndsItWithTheErrnoWhileAnAbandonedOneIsReplaced)
{
    {
        HelperLayout layout;
        // The folder must exist before the Squatter can bind in it, as no helper has run yet to
        // create it.
        layout.writableFolder ("run/tolvin-vesk-helper");
        ::chmod (layout.getRuntimeFolder().getChildFile ("tolvin-vesk-helper").getFullPathName().toRawUTF8(), 0700);
        Squatter squatter (layout.getSocketPath(), layout.getUser());

        auto helper = layout.startHelper();
        // The squatter has to stay alive until the helper has ended. EADDRINUSE is 98 on Linux, so
        // the exit code and the number in the log are the same error.
        EXPECT_EQ (helper.waitForExit (20s), EADDRINUSE);
        EXPECT_THAT (layout.log().toStdString(),
                     HasSubstr ("binding the socket " + layout.getSocketPath() + " failed (98"));
    }
    {
        HelperLayout layout;
        layout.writableFolder ("run/tolvin-vesk-helper");
        {
            // The block ends the listener and leaves its file. A plain bind would still fail on
            // that file, so the helper has to tell a dead socket from a live one and clear it
            // away.
            Squatter abandoned (layout.getSocketPath(), layout.getUser());
        }
        ASSERT_TRUE (juce::File (layout.getSocketPath()).exists());

        auto helper = layout.startHelper();
        auto client = layout.startClient();
        EXPECT_EQ (client.ask ("ping"), "status 0");
    }
}

TEST (HelperProgram, ALongCallerIdGetsTheDigestNameAndAPathTooLongIsRefused)
{
    // 40 characters: in the layout's runtime folder the plain name would pass 107 bytes.
    const std::string callerId = "someone_with_a_long_name_0123456789abcde";
    HelperLayout layout (callerId);
    // The digest's 32 characters replace the 40 of the ID, which makes the name 8 shorter. It is
    // written out here because the log check below relies on getSocketPath being right.
    ASSERT_EQ (layout.getSocketPath(),
               layout.getRuntimeFolder().getFullPathName().toStdString()
                   + "/tolvin-vesk-helper/app_tolvin_vesk_helper_65a0c4ba1fb4831126e2a6705e6925ec");

    auto helper = layout.startHelper();
    auto client = layout.startClient();
    EXPECT_EQ (client.ask ("ping"), "status 0");
    EXPECT_THAT (layout.log().toStdString(), HasSubstr ("Listening on " + layout.getSocketPath()));

    // The digest cannot save this one: 61 characters for the slash and the folder, 20 for
    // "/tolvin-vesk-helper/" and 55 for the name make 136, past 107 even before the path in front
    // is counted.
    const auto tooLong = layout.writableFolder (juce::String::repeatedString ("d", 60));
    auto refused = layout.startHelper (std::nullopt, { "XDG_RUNTIME_DIR=" + tooLong.getFullPathName().toStdString() });
    EXPECT_EQ (refused.waitForExit (20s), ENAMETOOLONG);
    EXPECT_THAT (layout.log().toStdString(), HasSubstr ("Socket path too long"));
    EXPECT_FALSE (tooLong.getChildFile ("tolvin-vesk-helper").exists());
}

TEST (HelperProgram, WithAnUnwritableLogFolderItStillServes)
{
    HelperLayout layout;
    // A plain file where a folder is needed stops root as well; a folder without write permission
    // would not, since root passes over mode bits.
    const auto notAFolder = layout.writableFolder ("programs").getChildFile ("plain-file");
    notAFolder.replaceWithText ("x");

    auto helper = layout.startHelper (std::nullopt,
                                      { "TOLVIN_LOCAL_APP_DATA_DIR=" + notAFolder.getFullPathName().toStdString() });
    auto client = layout.startClient();
    EXPECT_EQ (client.ask ("ping"), "status 0");
}
} // namespace tolvin
