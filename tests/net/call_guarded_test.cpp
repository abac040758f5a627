/*
 * Passes throwing and returning functions to the guard and checks its result together with what
 * reaches the cloud logger. An exception must become false and one log line with the label, while
 * a normal return gives true and no line.
 */
#include "net/call_guarded.h"

#include "foundation/logging.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvin
{
namespace
{
    TEST (CallGuarded, AStandardExceptionIsLoggedWithItsLabelAndMessage)
    {
        const test::LogCapture capture (getCloudLogger());
        EXPECT_FALSE (callGuarded ("Http completion", [] { throw std::runtime_error ("x"); }));
        // Asserted, because front() below needs at least one line.
        ASSERT_EQ (capture.texts(), std::vector<std::string> { "Http completion threw: x" });
        EXPECT_EQ (capture.lines().front().level, spdlog::level::err);
    }

    TEST (CallGuarded, AnyOtherExceptionIsLoggedAsUnknown)
    {
        const test::LogCapture capture (getCloudLogger());
        // An int has no what(), so the line can carry only the label.
        EXPECT_FALSE (callGuarded ("Http write", [] { throw 42; }));
        EXPECT_EQ (capture.texts(), std::vector<std::string> { "Http write threw an unknown exception." });
    }

    TEST (CallGuarded, ACallThatReturnsRunsOnceAndLogsNothing)
    {
        const test::LogCapture capture (getCloudLogger());
        // Counted, so a guard that skips or repeats the call is noticed.
        int calls = 0;
        EXPECT_TRUE (callGuarded ("Http completion", [&] { ++calls; }));
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (capture.texts().empty());
    }
} // namespace
} // namespace tolvin
