/*
 * Sets ProcessDetectorThread to watch a real sleep process and checks when it calls that client
 * lost, and why. The parameterised cases call checkProcess directly on a watcher that is never
 * started; the other tests start one and read what its callback hands to reported. A mismatch is
 * made by falsifying the recorded ClientProcess while the process itself stays untouched.
 */
#include "helper/process_detector_thread.h"

#include "helper/process_image_path.h"
#include "helper/process_start_time.h"
#include "tests/helper/reported_reasons.h"
#include "tests/helper/running_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tolvin
{
namespace
{
    using ::testing::ElementsAre;
    using ::testing::HasSubstr;
    using ::testing::IsEmpty;

    const juce::File sleepProgram ("/bin/sleep");

    // The process must still be running, since its start time and executable are looked up by its
    // ID.
    ClientProcess describe (pid_t processId)
    {
        return { processId, getProcessStartTime (processId).value(), getProcessImagePath (processId).executable };
    }

    struct CheckCase
    {
        // The name becomes part of the test's name, so it may hold only letters, digits and
        // underscores.
        const char* name;
        std::function<void (ClientProcess&)> misrecord;
        const char* reason;
    };

    class ProcessCheckTest : public ::testing::TestWithParam<CheckCase>
    {
    };

    TEST_P (ProcessCheckTest, FindsTheClientLostWhenItIsNoLongerTheAdmittedProcess)
    {
        test::RunningProgram running (sleepProgram, { "1000" });
        auto client = describe (running.processId());
        GetParam().misrecord (client);
        // The record is falsified before the watcher gets it. No thread runs, so the interval
        // plays no part and the callback can be null.
        const ProcessDetectorThread watcher (client, openProcessFd (running.processId()), 3600.0, nullptr);

        const auto reason = watcher.checkProcess();

        if (*GetParam().reason == 0)
            EXPECT_EQ (reason, std::nullopt);
        else
            EXPECT_THAT (reason.value_or (""), HasSubstr (GetParam().reason));
    }

    // The system may give an ended process's ID to a new one. A start time that is off by one
    // stands for that case, with the executable left right so that the time alone decides.
    INSTANTIATE_TEST_SUITE_P (Cases, ProcessCheckTest,
                              ::testing::Values (CheckCase { "the_admitted_process", [] (ClientProcess&) {}, "" },
                                                 CheckCase { "another_executable",
                                                             [] (ClientProcess& client)
                                                             { client.executable = juce::File ("/usr/bin/other"); },
                                                             "has changed" },
                                                 CheckCase { "another_process_with_its_id",
                                                             [] (ClientProcess& client) { client.startTime += 1; },
                                                             "belongs to another process" }),
                              [] (const auto& info) { return std::string (info.param.name); });

    /** A running client and what a watcher of it reports. */
    class ProcessDetectorThreadTest : public ::testing::Test
    {
    protected:
        /** A started watcher of the client as recorded, checking every interval. */
        std::unique_ptr<ProcessDetectorThread> watch (const ClientProcess& recorded, double intervalSeconds)
        {
            // The descriptor belongs to the running process whatever the record says, so a
            // falsified record does not look like an exit.
            auto watcher = std::make_unique<ProcessDetectorThread> (recorded, openProcessFd (running.processId()),
                                                                    intervalSeconds, reported.callback());
            EXPECT_TRUE (watcher->startThread());
            return watcher;
        }

        // running must come before client, which is read from it. The watcher is a local of each
        // test and so goes before reported, which its callback feeds.
        test::RunningProgram running { sleepProgram, { "1000" } };
        const ClientProcess client = describe (running.processId());
        test::ReportedReasons reported;
    };

    TEST_F (ProcessDetectorThreadTest, ReportsTheClientsExitAtOnceNotAtTheNextCheck)
    {
        // Checks an hour apart cannot fall within the 30 s wait, so a report in that time comes
        // from the exit itself.
        const auto watcher = watch (client, 3600.0);

        running.kill();

        EXPECT_THAT (reported.within (std::chrono::seconds (30)), ElementsAre (HasSubstr ("has ended")));
    }

    TEST_F (ProcessDetectorThreadTest, ChecksTheExecutableEveryInterval)
    {
        auto misrecorded = client;
        misrecorded.executable = juce::File ("/usr/bin/other");

        // The process runs on, so only a periodic check can find the wrong executable.
        const auto watcher = watch (misrecorded, 0.2);

        EXPECT_THAT (reported.within (std::chrono::seconds (30)), ElementsAre (HasSubstr ("has changed")));
    }

    TEST_F (ProcessDetectorThreadTest, StoppedItReportsNothing)
    {
        const auto watcher = watch (client, 0.2);

        // The thread must have ended before the kill. After that nothing is left to report, which
        // is why a wait of zero seconds is enough.
        EXPECT_TRUE (watcher->stopThread (5000));
        running.kill();

        EXPECT_THAT (reported.within (std::chrono::seconds (0)), IsEmpty());
    }
} // namespace
} // namespace tolvin
