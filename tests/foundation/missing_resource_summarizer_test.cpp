/*
 * Hands batches of error lines to the summarizer and compares what reaches the Lua log, on both
 * sides of the ten-line limit. Output appears only once the message loop runs, so the test adds
 * lines first and pumps messages afterwards.
 */
#include "foundation/missing_resource_summarizer.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using testing::ElementsAreArray;

std::vector<std::string> numberedLines (int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back ("Image 'i" + std::to_string (i) + ".png' could not be accessed: gone");
    return lines;
}

TEST (MissingResourceSummarizer, LogsUpToTenLinesOneByOneAndMoreAsOneSummary)
{
    struct Case
    {
        int count;
        std::vector<std::string> expected;
    };
    const auto twelve = numberedLines (12);
    // Each line brings its own line break, so the closing [...] lands on a line by itself.
    std::string firstTen;
    for (int i = 0; i < 10; ++i)
        firstTen += twelve[static_cast<std::size_t> (i)] + "\n";

    const Case cases[] = {
        { 1, numberedLines (1) },
        { 10, numberedLines (10) },
        { 11, { "11 images could not be accessed.\nShowing the first 10:\n" + firstTen + "[...]" } },
        { 12, { "12 images could not be accessed.\nShowing the first 10:\n" + firstTen + "[...]" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        tolvin::test::LuaLogCapture log;
        tolvin::MissingResourceSummarizer summarizer ("image");
        for (const auto& line : numberedLines (c.count))
            summarizer.add (line);

        // Adding must not log at once, since the total isn't known yet.
        EXPECT_TRUE (log.texts().empty());
        ASSERT_TRUE (tolvin::test::pumpMessagesUntil ([&] { return ! log.texts().empty(); }));
        // Pumping on after the first output gives surplus or repeated entries time to show up
        // before the exact comparison.
        tolvin::test::pumpMessagesFor (std::chrono::milliseconds (250));
        EXPECT_THAT (log.texts(), ElementsAreArray (c.expected));
        for (const auto& line : log.lines())
            EXPECT_EQ (line.level, spdlog::level::err);
    }
}
} // namespace
