/*
 * Runs a HelperServer on a thread of the test process and checks that calls run side by side and
 * that a refused one has no effect. A test sends a request through call, which opens a connection
 * for it; the server asks the first lambda for a status and turns to rpc only when that is
 * helperStatusOk. The tests steer the server through answer and read shutdowns back, both atomic
 * because the server's threads use them too.
 */
#include "helper/helper_server.h"

#include "foundation/build_info.h"
#include "foundation/helper_rpc_socket.h"
#include "helper/helper_listening_socket.h"
#include "tests/helper/helper_layout.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_certificates.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

namespace tolvin
{
namespace
{
    /** A server on a socket of its own, admitting what admit says, run on a thread until the fixture goes. */
    class HelperServerTest : public ::testing::Test
    {
    protected:
        // The order matters: shutdown wakes the thread blocked in accept so that run can return,
        // join waits for that, and only then is the descriptor closed, so its number cannot be
        // reused while the thread still holds it.
        ~HelperServerTest() override
        {
            ::shutdown (listening.fd, SHUT_RDWR);
            accepting.join();
            ::close (listening.fd);
        }

        /** One call on a connection of its own; the reply, or nothing when the connection closed without one. */
        std::optional<HelperReply> call (const HelperRequest& request) const
        {
            const int socket = connectToHelperSocket (path);
            EXPECT_GE (socket, 0);
            EXPECT_TRUE (sendHelperFrame (socket, encodeHelperRequest (request).value()));
            const auto received = receiveHelperFrame (socket);
            ::close (socket);
            if (received.outcome != ReceivedHelperFrame::frame)
                return std::nullopt;
            // A payload that does not decode also gives nothing, just like a closed connection.
            return decodeHelperReply (request.operation, received.payload);
        }

        HelperRequest execute (const juce::File& program) const
        {
            return { HelperOperation::execute, program.getFullPathName().toStdString(), {} };
        }

        /** A script that waits up to 20 s for the other's marker: it ends with 0 only when both run at once. */
        juce::File waitingFor (const juce::String& name, const juce::String& other) const
        {
            // This works only if a script leaves its own marker before its body starts; otherwise
            // both would wait in vain.
            const auto marker = test::ranMarkerOf (temp / other).getFullPathName();
            return test::writeScript (temp / name,
                                      "i=0; while [ ! -e '" + marker
                                          + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; [ -e '" + marker
                                          + "' ]",
                                      authority);
        }

        // The members are built from top to bottom and lean on those above them. The thread comes
        // last because it uses the server and the listening socket at once.
        test::TempFolder temp;
        test::TestSigningAuthority authority;
        std::string path = (temp / "sockets/s").getFullPathName().toStdString();
        HelperListeningSocket listening = listenOnHelperSocket (temp / "sockets", path, false, ::geteuid());
        std::atomic<int> answer { helperStatusOk };
        std::atomic<int> shutdowns { 0 };
        // The shutdown callback only counts, so the server goes on serving after a shutdown call.
        HelperRpcInterface rpc { { CodeSignatureTrust (authority.trustFolder()), {} }, [this] { ++shutdowns; } };
        HelperServer server { [this] (int) { return answer.load(); }, rpc };
        std::thread accepting { [this] { server.run (listening.fd); } };
    };
} // namespace

TEST_F (HelperServerTest, EveryCallRunsOnAThreadOfItsOwn)
{
    const auto first = waitingFor ("first", "second");
    const auto second = waitingFor ("second", "first");

    // The async policy forces a real thread; a deferred call would start only at its get, after
    // the first had waited out its time.
    auto one = std::async (std::launch::async, [&] { return call (execute (first)); });
    auto two = std::async (std::launch::async, [&] { return call (execute (second)); });
    EXPECT_EQ (one.get(), (HelperReply { helperStatusOk, {}, 0 }));
    EXPECT_EQ (two.get(), (HelperReply { helperStatusOk, {}, 0 }));
}

TEST_F (HelperServerTest, ARefusedCallNeverReachesItsOperation)
{
    const auto program = test::writeScript (temp / "program", "exit 0", authority);
    answer = helperStatusAccessDenied;

    EXPECT_EQ (call (execute (program)), (HelperReply { helperStatusAccessDenied, {}, 0 }));
    EXPECT_EQ (call ({ HelperOperation::shutdown, {}, {} }), (HelperReply { helperStatusAccessDenied, {}, 0 }));
    // A refused reply carries result 0, as a successful run does, so the marker has to show that
    // nothing ran.
    EXPECT_FALSE (test::ranMarkerOf (program).exists());
    EXPECT_EQ (shutdowns, 0);

    answer = helperStatusOk;
    // The length is given so that the closing zero becomes part of the expected string.
    EXPECT_EQ (
        call ({ HelperOperation::getVersion, {}, {} }),
        (HelperReply { helperStatusOk, std::string (build::fullVersion, std::strlen (build::fullVersion) + 1), 0 }));
    EXPECT_EQ (call ({ HelperOperation::shutdown, {}, {} }), (HelperReply { helperStatusOk, {}, 0 }));
    EXPECT_EQ (shutdowns, 1);
}
} // namespace tolvin
