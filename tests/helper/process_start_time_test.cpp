#include "helper/process_start_time.h"

#include "tests/helper/running_program.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace tolvin
{
namespace
{
    double secondsSinceBoot()
    {
        std::ifstream uptime ("/proc/uptime");
        double seconds = 0;
        uptime >> seconds;
        return seconds;
    }

    // The command name in the record is the program's file name; blanks,
    // parentheses and digits in it shift the fields of a reader that counts
    // from the first parenthesis or splits at every blank.
    TEST (ProcessStartTime, IsTheMomentTheProcessStartedWhateverItsName)
    {
        const test::TempFolder folder;
        for (const char* name : { "client", "a) 1 2 (3", "x (9) 8" })
        {
            SCOPED_TRACE (name);
            const auto program = test::copyProgram (juce::File ("/bin/sleep"), folder / name);
            const double before = secondsSinceBoot();
            test::RunningProgram running (program, { "1000" });

            const auto startTime = getProcessStartTime (running.processId());

            ASSERT_TRUE (startTime.has_value());
            const double startedAt = static_cast<double> (*startTime) / static_cast<double> (::sysconf (_SC_CLK_TCK));
            EXPECT_NEAR (startedAt, before, 1.0);
        }
    }

    TEST (ProcessStartTime, AProcessThatHasEndedHasNone)
    {
        test::RunningProgram running (juce::File ("/bin/sleep"), { "1000" });
        const auto processId = running.processId();
        running.kill();

        EXPECT_FALSE (getProcessStartTime (processId).has_value());
    }
} // namespace
} // namespace tolvin
