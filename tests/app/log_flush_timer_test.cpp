/*
 * Hangs a counting sink on the shared cloud logger and checks when a live LogFlushTimer makes it
 * flush. A written line raises the sink's unflushedLines and a flush sets it back to zero, so one
 * number tells whether anything still waits. The test waits for the timer's own flush first, then
 * for the one that its destruction makes.
 */
#include "app/log_flush_timer.h"

#include "foundation/logging.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace tolvin
{
namespace
{
    /** Counts the lines written and the flushes after the last line. */
    class FlushCountingSink : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        std::atomic<int> unflushedLines { 0 };
        std::atomic<int> flushes { 0 };

    protected:
        void sink_it_ (const spdlog::details::log_msg&) override { ++unflushedLines; }
        void flush_() override
        {
            unflushedLines = 0;
            ++flushes;
        }
    };

    // An info line flushes nothing by itself: only the timer puts it on disk.
    TEST (LogFlushTimer, FlushesAnInfoLineWithinASecondAndOnceMoreAsItGoes)
    {
        auto& logger = getCloudLogger();
        const auto sink = std::make_shared<FlushCountingSink>();
        logger.sinks().push_back (sink);
        const auto level = logger.level();
        logger.set_level (spdlog::level::info);
        {
            LogFlushTimer timer;
            logger.info ("a line below error level");
            EXPECT_EQ (sink->unflushedLines.load(), 1);
            // The limit leaves half a second of slack over the second that the test's name
            // promises.
            EXPECT_TRUE (test::pumpMessagesUntil ([&] { return sink->unflushedLines.load() == 0; },
                                                  std::chrono::milliseconds (1500)));
            // The timer leaves its scope right after this line with no further wait, so the zero
            // read below rests on its destruction.
            logger.info ("the last line");
        }
        EXPECT_EQ (sink->unflushedLines.load(), 0);
        logger.set_level (level);
        auto& sinks = logger.sinks();
        // The logger outlives the test, so both its level and its list of sinks go back to what
        // they were.
        sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
    }
} // namespace
} // namespace tolvin
