#include "app/log_submitter.h"

#include "foundation/logging.h"
#include "foundation/vesk_identifiers.h"
#include "foundation/worker_thread_pool.h"
#include "scripting/lua_callback_connector.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/login_service_fixture.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripting/lua_runtime_fixture.h"
#include "tests/support/scripting/unconnected_callback_connector.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;
    using testing::ElementsAre;
    using testing::HasSubstr;
    using Status = LogSubmitter::Status;

    constexpr const char* signedOutText = "Error: Can't get user details.";
    constexpr const char* rateLimitedText = "Error: You submitted logs recently. Contact support.";
    constexpr const char* succeededText = "Your logs have been uploaded. Please notify support.";

    /** A clock that stands still until the test moves it; the delayed calls wait
        until the test runs them. */
    class SteppedClock : public OauthClock
    {
    public:
        std::int64_t nowMilliseconds() override { return now; }
        void callAfterDelay (int delayMilliseconds, AsyncCallable callable) override
        {
            // The call is only noted with its delay, so a test can check the delay asked for, or
            // that none was asked for at all.
            delayed.emplace_back (delayMilliseconds, std::move (callable));
        }

        /** Runs the waiting calls in the order they were asked for; their delays. */
        std::vector<int> runDelayed()
        {
            std::vector<int> delays;
            // The list is emptied before the first call runs. A callable that asks for another
            // delay therefore adds to the new list, which waits for the next runDelayed, and does
            // not disturb the one being walked.
            for (auto& [delay, callable] : std::exchange (delayed, {}))
            {
                delays.push_back (delay);
                callable();
            }
            return delays;
        }

        // The start is far enough from zero that a test can also set the clock back by an hour.
        std::int64_t now = 1'800'000'000'000;
        std::vector<std::pair<int, AsyncCallable>> delayed;
    };

    using Texts = std::pair<std::string, std::string>;

    /** errorMsg and successMsg as textsOf gives them. */
    Texts texts (std::string errorMsg, std::string successMsg)
    {
        return { std::move (errorMsg), std::move (successMsg) };
    }

    /** The two texts of the node, errorMsg first. */
    Texts textsOf (const DataTree& node)
    {
        // Both texts are compared as one pair, so a test also notices a leftover in the property
        // it does not expect to be filled.
        return { node.getProperty (veskIds::errorMsg).toString().toStdString(),
                 node.getProperty (veskIds::successMsg).toString().toStdString() };
    }

    /** The names and contents of a ZIP archive's entries, "NAME=CONTENT". */
    std::vector<std::string> entriesOf (const juce::File& archive)
    {
        juce::ZipFile zip (archive);
        std::vector<std::string> entries;
        // The entries keep the archive's own order, which the ElementsAre check on them depends
        // on.
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            // The caller owns the stream that createStreamForEntry returns, hence the unique_ptr.
            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
            entries.push_back (zip.getEntry (i)->filename.toStdString() + "="
                               + stream->readEntireStreamAsString().toStdString());
        }
        return entries;
    }

    /** A log submitter on a node of its own, against the stand-in, with the per-user
        folder in a temporary folder and a clock the test moves. */
    class LogSubmitterAgainstStandin : public ::testing::Test, public test::StandinHttp
    {
    protected:
        LogSubmitterAgainstStandin()
        {
            signInToApi();
            // The capture starts last, when the members are built and signInToApi has run, so
            // lines logged before that are not in it.
            cloudLog = std::make_unique<test::LogCapture> (getCloudLogger());
        }

        // The submitter goes first, while the login service, connector, pool and clock it was
        // given still exist.
        ~LogSubmitterAgainstStandin() override { submitter.reset(); }

        void writeLog (const char* relative, const juce::String& text) const
        {
            // "local" is the folder that TOLVIN_LOCAL_APP_DATA_DIR names below, so this is the
            // logs folder that the submitter zips.
            const auto file = temp / ("local/Tolvin/logs/" + juce::String (relative));
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            // No UTF-16, no byte order mark and plain "\n" line ends: the bytes must come back
            // from the archive exactly as the test wrote them.
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
        }

        /** Signs in through the login service, which passes it on once the account was fetched. */
        void signIn()
        {
            oauth.fire (OauthInterface::Event::LoggedIn);
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return submitter->getStatus() == Status::ready; }));
        }

        /** Presses "submit" and runs the message loop until the submission has ended. */
        void submitAndWait()
        {
            submitter->submit();
            // This holds only for a press that is accepted. One that is refused, signed out or too
            // soon, is failed as soon as submit() returns, so the tests of those cases call
            // submit() themselves.
            ASSERT_EQ (submitter->getStatus(), Status::submitting);
            waitForEnd();
        }

        void waitForEnd()
        {
            // Asks state() and not the submitter, because one test destroys the submitter while
            // its submission runs.
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return state() != Status::submitting; }, 20s));
        }

        /** The status the node's texts tell, for a controller that may have gone. */
        Status state() const
        {
            if (submitter != nullptr)
                return submitter->getStatus();
            const auto [error, success] = textsOf (node);
            // Without a controller, ready only means that the progress text has gone. Success and
            // failure look the same here, and the test tells them apart by the texts.
            return error.empty() && success == "Sending logs..." ? Status::submitting : Status::ready;
        }

        /** The requests the stand-in saw, as "METHOD path", forgotten. */
        std::vector<std::string> takeRequests() const
        {
            // An upload path is cut after its first 8 characters, so "PUT /upload/abc" is listed
            // as "PUT /upload/" and a test need not know the rest. Other paths are kept whole.
            std::vector<std::string> lines;
            for (const auto& request : standin.requests())
                lines.push_back (
                    request.method + " "
                    + request.path.substr (0, request.path.find ("/upload/") == 0 ? 8 : std::string::npos));
            // Clearing the log makes the next call list only what was sent after this one.
            standin.clearLog();
            return lines;
        }

        /** The body of the one upload the stand-in kept. */
        juce::File uploadedArchive() const
        {
            const auto uploads =
                standin.dataFolder().getChildFile ("uploads").findChildFiles (juce::File::findFiles, false);
            // A failed EXPECT does not leave the function, so the case without uploads still needs
            // a result of its own.
            EXPECT_EQ (uploads.size(), 1);
            return uploads.isEmpty() ? juce::File() : uploads.getFirst();
        }

        // The order of these members matters. The folder comes first because the variables point
        // into it, and the variables are set before the login service and the submitter are built.
        // Destruction runs the other way, so the submitter goes before everything it was given.
        test::TempFolder temp;
        test::ScopedEnvironmentVariable home { "HOME", (temp / "home").getFullPathName().toStdString() };
        test::ScopedEnvironmentVariable xdgData { "XDG_DATA_HOME", std::nullopt };
        test::ScopedEnvironmentVariable local { "TOLVIN_LOCAL_APP_DATA_DIR",
                                                (temp / "local").getFullPathName().toStdString() };
        test::ScopedEnvironmentVariable api { "TOLVIN_API_BASE", standin.api() };
        WorkerThreadPool pool { 1 };
        test::NotifyingOauth oauth;
        LoginService loginService { http, oauth };
        SteppedClock clock;
        test::UnconnectedCallbackConnector connector;
        DataTree node { "Info" };
        std::unique_ptr<test::LogCapture> cloudLog;
        // Built before any sign-in, so each test begins with a signed-out submitter.
        std::unique_ptr<LogSubmitter> submitter =
            std::make_unique<LogSubmitter> (http, loginService, connector, node, pool, clock);
    };

    TEST_F (LogSubmitterAgainstStandin, APressWhileSignedOutSendsNothingAndItsTextOutlastsTheSignIn)
    {
        // Nobody is signed in, so the press has failed by the time submit() returns and no
        // messages need pumping.
        submitter->submit();
        EXPECT_EQ (submitter->getStatus(), Status::failed);
        EXPECT_EQ (textsOf (node), texts (signedOutText, ""));

        signIn();
        // signIn has waited for the ready status, so the status moved on while the text stayed.
        EXPECT_EQ (textsOf (node), texts (signedOutText, ""));
        // The one request is the sign-in's own; the press before it sent nothing.
        EXPECT_THAT (takeRequests(), ElementsAre ("GET /api/v1/users/whoami"));
        // Unlike the rate limit's text, this one is not set to clear after a delay.
        EXPECT_TRUE (clock.delayed.empty());

        oauth.fire (OauthInterface::Event::LoggedOut);
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return submitter->getStatus() == Status::signedOut; }));
    }

    TEST_F (LogSubmitterAgainstStandin, ASubmitterMadeWhileSignedInIsReady)
    {
        signIn();
        // The new submitter is built before the old one is destroyed, so for a moment both sit on
        // the same node. The status is read without pumping: it must be right from construction,
        // with no further sign-in event.
        submitter = std::make_unique<LogSubmitter> (http, loginService, connector, node, pool, clock);
        EXPECT_EQ (submitter->getStatus(), Status::ready);
    }

    TEST_F (LogSubmitterAgainstStandin, PutsTheZippedLogsFolderWithoutTheBearerAndLogsNoAddress)
    {
        writeLog ("app.tolvin.TolvinVesk/log.log", "marker-7f3a\n");
        writeLog ("tolvin-net/log.log", "marker-c41d\n");
        signIn();
        // Drops the sign-in's account request, so that requests[0] below is the submission's
        // first.
        takeRequests();
        // Everything the HTTP layer would say, so that a leak of the address shows.
        const auto level = getCloudLogger().level();
        getCloudLogger().set_level (spdlog::level::trace);

        submitAndWait();
        getCloudLogger().set_level (level);

        EXPECT_EQ (submitter->getStatus(), Status::succeeded);
        EXPECT_EQ (textsOf (node), texts ("", succeededText));
        const auto requests = standin.requests();
        ASSERT_EQ (requests.size(), 2u);
        EXPECT_EQ (requests[0].method + " " + requests[0].path, "GET /api/v1/vesk/logs");
        // Only the API request carries the bearer. The upload goes to an address that holds its
        // own signature, and the token must not travel there.
        EXPECT_TRUE (requests[0].header ("Authorization").has_value());
        EXPECT_EQ (requests[1].method, "PUT");
        EXPECT_EQ (requests[1].header ("Content-Type"), "application/octet-stream");
        EXPECT_FALSE (requests[1].header ("Authorization").has_value());
        // The names start below the logs folder, with no part of the local path in them.
        EXPECT_THAT (entriesOf (uploadedArchive()),
                     ElementsAre ("app.tolvin.TolvinVesk/log.log=marker-7f3a\n", "tolvin-net/log.log=marker-c41d\n"));

        // The transfer was traced, yet neither the address's signature, the API's reply nor the archive shows.
        EXPECT_GE (cloudLog->count ("> PUT /upload/"), 1);
        for (const auto& text : cloudLog->texts())
            for (const auto* secret : { "X-Amz", "presignedURL", "marker-" })
                EXPECT_THAT (text, testing::Not (HasSubstr (secret)));
        EXPECT_EQ (cloudLog->count ("LogSubmitter: Submitting a log"), 1);
        EXPECT_EQ (cloudLog->count ("LogSubmitter: Log submission succeeded."), 1);
    }

    TEST_F (LogSubmitterAgainstStandin, TheRateLimitCountsFromTheLastUploadOnTheClockAndClearsAfterFiveSeconds)
    {
        signIn();
        // The clock stands still during the submission, so this is exactly the time the upload is
        // counted from.
        const auto uploadTime = clock.now;
        submitAndWait();
        ASSERT_EQ (submitter->getStatus(), Status::succeeded);
        // Success asks for a single delayed call, and running it turns the status to ready and
        // empties both texts.
        EXPECT_THAT (clock.runDelayed(), ElementsAre (5000));
        EXPECT_EQ (submitter->getStatus(), Status::ready);
        EXPECT_EQ (textsOf (node), texts ("", ""));
        takeRequests();

        struct Case
        {
            const char* what;
            std::int64_t sinceUpload;
        };
        // A clock set back before the upload still counts as recent.
        for (const auto& [what, sinceUpload] :
             { Case { "59 s later", 59'000 }, Case { "set back an hour", -3'600'000 } })
        {
            SCOPED_TRACE (what);
            // Both cases count from the one upload: 59'000 ms is short of the 60'000 ms limit, and
            // -3'600'000 ms is a clock that now reads earlier than the upload.
            clock.now = uploadTime + sinceUpload;
            submitter->submit();
            EXPECT_EQ (submitter->getStatus(), Status::failed);
            EXPECT_EQ (textsOf (node), texts (rateLimitedText, ""));

            // A refused press clears itself the same way as a success, after 5000 ms on the clock.
            EXPECT_THAT (clock.runDelayed(), ElementsAre (5000));
            EXPECT_EQ (submitter->getStatus(), Status::ready);
            EXPECT_EQ (textsOf (node), texts ("", ""));
        }
        // The limit is applied before any request, so a refused press does not reach the API.
        EXPECT_TRUE (takeRequests().empty());

        // Exactly 60'000 ms is enough. It also shows that the refused presses in between did not
        // start the minute anew.
        clock.now = uploadTime + 60'000;
        submitAndWait();
        EXPECT_EQ (submitter->getStatus(), Status::succeeded);
    }

    TEST_F (LogSubmitterAgainstStandin, APressDuringASubmissionChangesNothing)
    {
        signIn();
        takeRequests();
        submitter->submit();
        // The second press meets the submitting status. The single GET and PUT at the end show
        // that it started nothing.
        submitter->submit();
        EXPECT_EQ (textsOf (node), texts ("", "Sending logs..."));
        waitForEnd();
        EXPECT_THAT (takeRequests(), ElementsAre ("GET /api/v1/vesk/logs", "PUT /upload/"));
    }

    TEST_F (LogSubmitterAgainstStandin, ASubmissionInFlightFinishesAfterTheControllerHasGone)
    {
        signIn();
        submitter->submit();
        // No message has been pumped yet, so the submission is still under way. It has to finish
        // and write its text to the node without the controller, and from here state() reads that
        // node.
        submitter.reset();
        waitForEnd();
        EXPECT_EQ (textsOf (node), texts ("", succeededText));
        EXPECT_EQ (standin.requests().back().method, "PUT");
    }

    TEST_F (LogSubmitterAgainstStandin, EveryFailureEndsTheSubmissionWithItsTextAndLogLine)
    {
        struct Case
        {
            const char* what;
            test::StandinFault fault;
            std::string errorMsg;
            std::string logLine;
        };
        // Builds a fault that answers with a chosen HTTP status and body. Its count of 1 keeps one
        // case's fault from reaching the next case.
        const auto status = [] (const char* service, const char* path, int code, const char* body = "")
        {
            return test::StandinFault { .kind = "status",
                                        .path = path,
                                        .service = service,
                                        .count = 1,
                                        .parameters = { { "status", code },
                                                        { "body", juce::String (body) },
                                                        { "content_type", "application/json" } } };
        };
        // The cases follow the order of the steps: first replies that the API step rejects, then
        // failures of the upload. An empty object passes as a reply and fails only at the upload,
        // for want of an address. A 204 is an HTTP success, yet anything but 200 fails, and its
        // log line is worded differently from that of a 403.
        const Case cases[] = {
            { "API error", status ("api", "/api/v1/vesk/logs", 500), "Error: Couldn't access API: 500",
              "LogSubmitter: API returned error: 500" },
            { "captive portal",
              { .kind = "captive_portal", .service = "api", .count = 1 },
              "Error: Couldn't access API: malformed reply",
              "LogSubmitter: API returned error: malformed reply" },
            { "address not text",
              { .kind = "mistyped_json", .path = "/api/v1/vesk/logs", .count = 1 },
              "Error: Couldn't access API: malformed reply",
              "LogSubmitter: API returned error: malformed reply" },
            { "not an object", status ("api", "/api/v1/vesk/logs", 200, "[\"http://127.0.0.3/\"]"),
              "Error: Couldn't access API: malformed reply", "LogSubmitter: API returned error: malformed reply" },
            { "no address", status ("api", "/api/v1/vesk/logs", 200, "{}"),
              "Error: Couldn't access storage server: URL using bad/illegal format or missing URL",
              "LogSubmitter: S3 returned error: URL using bad/illegal format or missing URL" },
            { "upload refused", status ("files", "/upload/*", 403), "Error: Couldn't access storage server: 403",
              "LogSubmitter: S3 returned error: 403" },
            { "upload without 200", status ("files", "/upload/*", 204), "Error: Couldn't access storage server: 204",
              "LogSubmitter: S3 returned non-200 code: 204" },
        };

        signIn();
        for (const auto& [what, fault, errorMsg, logLine] : cases)
        {
            SCOPED_TRACE (what);
            standin.addFault (fault);
            // Leaves only this case's lines, so that ElementsAre can demand exactly the start line
            // and one error line.
            cloudLog->clear();
            // The clock never moves between the cases, so a failed submission must not count as an
            // upload for the rate limit.
            submitAndWait();
            EXPECT_EQ (submitter->getStatus(), Status::failed);
            EXPECT_EQ (textsOf (node), texts (errorMsg, ""));
            EXPECT_THAT (cloudLog->texts(), ElementsAre ("LogSubmitter: Submitting a log", logLine));
            // A failure's text is not cleared by the clock, so it stays until something else
            // replaces it.
            EXPECT_TRUE (clock.delayed.empty());
        }
    }

    TEST_F (LogSubmitterAgainstStandin, LogsAboveTheLimitAreNotUploaded)
    {
        const auto big = temp / "local/Tolvin/logs/big.log";
        ASSERT_TRUE (big.create().wasOk());
        {
            // Sparse: one byte past the limit costs no disk space.
            juce::FileOutputStream out (big);
            // Writing one byte at offset maximumLogBytes makes the file maximumLogBytes + 1 long,
            // the smallest size that is too large.
            ASSERT_TRUE (out.setPosition (LogSubmitter::maximumLogBytes));
            ASSERT_TRUE (out.writeByte ('x'));
        }
        signIn();
        takeRequests();
        submitAndWait();
        EXPECT_EQ (submitter->getStatus(), Status::failed);
        EXPECT_EQ (textsOf (node), texts ("Error: Logs too large to submit.", ""));
        // The address is still fetched; the size stops the submission before the PUT.
        EXPECT_THAT (takeRequests(), ElementsAre ("GET /api/v1/vesk/logs"));
    }

    /** The controller bound to a node that a script made, as the add-on binds it. */
    class LogSubmitterInLua : public test::LuaRuntimeFixture
    {
    protected:
        void SetUp() override
        {
            // "view" is a top-level object that the runtime mirrors by itself.
            const auto tree = load ("local object = require ('tolvin.object')\n"
                                    "app.view = object.new ('Info', { submitLogs = object.new ('Info', {}) })");
            node = childNamed (childNamed (tree, "view"), "submitLogs");
            ASSERT_TRUE (node.isValid());
            // Drops what loading the script logged, so that the test can later expect an empty
            // log.
            log.clear();
        }

        HttpCurlContext http { "TolvinVesk/test" };
        WorkerThreadPool pool { 1 };
        // No login event is fired in this fixture, so the submitter stays signed out and a press
        // ends without any network.
        test::NotifyingOauth oauth;
        LoginService loginService { http, oauth };
        DataTree node;
    };

    TEST_F (LogSubmitterInLua, SubmitIsTheControllersUntilItGoes)
    {
        // The connector is a temporary that is gone when this statement ends, yet the script's
        // call below still reaches the submitter. What the connector sets up has to last without
        // it. No clock is passed, so the submitter uses its default.
        auto submitter = std::make_unique<LogSubmitter> (
            http, loginService, *std::make_unique<LuaCallbackConnectorImpl> (*runtime), node, pool);
        eval ("app.view.submitLogs.submit ()");
        EXPECT_EQ (submitter->getStatus(), Status::failed);
        EXPECT_EQ (value<std::string> ("app.view.submitLogs.errorMsg"), signedOutText);

        submitter.reset();
        // Emptied by hand, so that a press which still reached a controller would show as a new
        // text.
        node.setProperty (veskIds::errorMsg, "", nullptr);
        // The script may still call submit after the controller has gone; the call writes no text,
        // raises no error and logs nothing.
        eval ("app.view.submitLogs.submit ()");
        EXPECT_EQ (node.getProperty (veskIds::errorMsg).toString(), "");
        EXPECT_TRUE (log.texts().empty());
    }
} // namespace
} // namespace tolvin
