#include "helper/process_detector_thread.h"

#include "helper/process_image_path.h"
#include "helper/process_start_time.h"
#include "tests/helper/running_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tolvin
{
namespace
{
    using ::testing::HasSubstr;

    const juce::File sleepProgram ("/bin/sleep");

    ClientProcess describe (pid_t processId)
    {
        return { processId, getProcessStartTime (processId).value(), getProcessImagePath (processId).executable };
    }

    int openProcessFd (pid_t processId)
    {
        return static_cast<int> (::syscall (SYS_pidfd_open, processId, 0));
    }

    /** The reasons the watcher reported, waited for across threads. */
    class ReportedReasons
    {
    public:
        ProcessDetectorThread::LostClientCallback callback()
        {
            return [this] (const std::string& reason)
            {
                const std::scoped_lock lock (mutex);
                reasons.push_back (reason);
                changed.notify_all();
            };
        }

        /** The first reason, waiting up to the limit for it; empty when none came. */
        std::string first (std::chrono::seconds limit)
        {
            std::unique_lock lock (mutex);
            changed.wait_for (lock, limit, [this] { return ! reasons.empty(); });
            return reasons.empty() ? std::string() : reasons.front();
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> reasons;
    };

    struct CheckCase
    {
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
        const ProcessDetectorThread watcher (client, openProcessFd (running.processId()), 3600.0, nullptr);

        const auto reason = watcher.checkProcess();

        if (*GetParam().reason == 0)
            EXPECT_EQ (reason, std::nullopt);
        else
            EXPECT_THAT (reason.value_or (""), HasSubstr (GetParam().reason));
    }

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

    TEST (ProcessDetectorThread, ReportsTheClientsExitAtOnceNotAtTheNextCheck)
    {
        test::RunningProgram running (sleepProgram, { "1000" });
        ReportedReasons reported;
        ProcessDetectorThread watcher (describe (running.processId()), openProcessFd (running.processId()), 3600.0,
                                       reported.callback());
        ASSERT_TRUE (watcher.startThread());

        running.kill();

        EXPECT_THAT (reported.first (std::chrono::seconds (30)), HasSubstr ("has ended"));
    }

    TEST (ProcessDetectorThread, ChecksTheExecutableEveryInterval)
    {
        test::RunningProgram running (sleepProgram, { "1000" });
        auto client = describe (running.processId());
        client.executable = juce::File ("/usr/bin/other");
        ReportedReasons reported;
        ProcessDetectorThread watcher (client, openProcessFd (running.processId()), 0.2, reported.callback());
        ASSERT_TRUE (watcher.startThread());

        EXPECT_THAT (reported.first (std::chrono::seconds (30)), HasSubstr ("has changed"));
    }

    TEST (ProcessDetectorThread, StoppedItReportsNothing)
    {
        test::RunningProgram running (sleepProgram, { "1000" });
        ReportedReasons reported;
        ProcessDetectorThread watcher (describe (running.processId()), openProcessFd (running.processId()), 0.2,
                                       reported.callback());
        ASSERT_TRUE (watcher.startThread());

        EXPECT_TRUE (watcher.stopThread (5000));
        running.kill();

        EXPECT_EQ (reported.first (std::chrono::seconds (0)), "");
    }
} // namespace
} // namespace tolvin
