/*
 * Checks what a logger backed by a fixed-size ring delivers: which texts go through whole, cut or
 * not at all, and on which thread. The tests write records with log, in places from another
 * thread, then either call flush themselves or pump messages until the timer does it. Each record
 * costs two bytes beyond its text, and the expected lengths at the limit are worked out from that.
 */
#include "scripting/lockfree_logger.h"

#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/realtime_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace tolvin
{
namespace
{
    // The most bytes an empty ring takes.
    constexpr std::size_t emptyRingSpace = LockfreeLogger::capacity - 1;

    struct LoggedLine
    {
        spdlog::level::level_enum level;
        std::string text;
        bool operator== (const LoggedLine&) const = default;
    };

    std::vector<LoggedLine> loggedLines (const test::LogCapture& capture)
    {
        std::vector<LoggedLine> result;
        for (const auto& line : capture.lines())
            result.push_back ({ line.level, line.text });
        return result;
    }

    // Leaves exactly freeBytes free in an empty logger with one record of 'a's.
    std::string fillerLeaving (std::size_t freeBytes)
    {
        // The 2 is what a record takes beyond its text: to leave 20 bytes free, the filler has
        // emptyRingSpace - 22 characters and its record takes emptyRingSpace - 20.
        return std::string (emptyRingSpace - freeBytes - 2, 'a');
    }
} // namespace

struct RingCase
{
    const char* name;
    std::size_t freeBytes; // left before the second message
    std::size_t textLength;
    std::string expected; // logged for the second message; empty: nothing
};

class LockfreeLoggerFitTest : public testing::TestWithParam<RingCase>
{
};

TEST_P (LockfreeLoggerFitTest, CutsOrDropsWhatDoesNotFit)
{
    const auto& c = GetParam();
    test::LuaLogCapture capture;
    LockfreeLogger logger;
    const auto filler = fillerLeaving (c.freeBytes);
    // Not flushed before the second message, since reading the filler would free its space and
    // freeBytes would no longer hold.
    logger.log (logInfo, filler.c_str());
    const std::string text (c.textLength, 'x');
    logger.log (logWarn, text.c_str());
    logger.flush();

    std::vector<LoggedLine> expected { { spdlog::level::info, filler } };
    if (! c.expected.empty())
        expected.push_back ({ spdlog::level::warn, c.expected });
    EXPECT_EQ (loggedLines (capture), expected);

    // The ring is empty again: a whole ring's text fits.
    capture.clear();
    const std::string whole (emptyRingSpace - 2, 'z');
    logger.log (logInfo, whole.c_str());
    logger.flush();
    EXPECT_EQ (loggedLines (capture), (std::vector<LoggedLine> { { spdlog::level::info, whole } }));
}

// With 20 free bytes, 18 are left for text. A 19-byte text is cut to 13 characters plus the five
// of the mark, which makes 18 again. Seven free bytes hold the mark alone, 2 + 5, and with six
// there is no room even for that, so nothing is logged.
INSTANTIATE_TEST_SUITE_P (Records, LockfreeLoggerFitTest,
                          testing::Values (RingCase { "ExactFitIsWhole", 20, 18, std::string (18, 'x') },
                                           RingCase { "OneByteMoreIsCut", 20, 19, std::string (13, 'x') + "[...]" },
                                           RingCase { "SevenFreeBytesKeepOnlyTheMark", 7, 10, "[...]" },
                                           RingCase { "SixFreeBytesDropTheMessage", 6, 10, "" },
                                           RingCase { "ShortTextIntoAFullRingIsDropped", 0, 1, "" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (LockfreeLoggerTest, ALongTextIntoAnEmptyRingFillsItWithACutRecord)
{
    test::LuaLogCapture capture;
    LockfreeLogger logger;
    const std::string text (5000, 'q');
    // The cut record takes the whole ring: 4089 characters, 5 for the mark and 2 for the record
    // itself make 4096 bytes.
    logger.log (logInfo, text.c_str());
    // Full: even the smallest record is dropped now.
    logger.log (logWarn, "");
    logger.log (logWarn, "later");
    logger.flush();
    EXPECT_EQ (loggedLines (capture),
               (std::vector<LoggedLine> { { spdlog::level::info, std::string (4089, 'q') + "[...]" } }));
}

TEST (LockfreeLoggerTest, RecordsKeepTheirOrderAndLevelAndAnEmptyTextLogsNothing)
{
    test::LuaLogCapture capture;
    LockfreeLogger logger;
    logger.log (logWarn, "first");
    logger.log (logInfo, "");
    logger.log (logErr, "second");
    logger.flush();
    EXPECT_EQ (loggedLines (capture),
               (std::vector<LoggedLine> { { spdlog::level::warn, "first" }, { spdlog::level::err, "second" } }));
}

TEST (LockfreeLoggerTest, RecordsThatWrapAroundTheRingEndArriveWhole)
{
    test::LuaLogCapture capture;
    LockfreeLogger logger;
    // Each pass moves the ring's positions on by an odd count, so records straddle its end.
    for (int pass = 0; pass < 40; ++pass)
    {
        // The text is 998 or 999 bytes long, so both records of a pass fit together and neither is
        // cut. The pass number in front would show up text left over from an earlier pass.
        const std::string text = std::to_string (pass) + std::string (997, 'w');
        logger.log (logInfo, text.c_str());
        logger.log (logInfo, text.c_str());
        logger.flush();
        ASSERT_EQ (capture.texts(), (std::vector<std::string> { text, text })) << pass;
        capture.clear();
    }
}

TEST (LockfreeLoggerTest, TheTimerFlushesOnTheMessageThread)
{
    test::LuaLogCapture capture;
    LockfreeLogger logger;
    // Joining first means the record is already in the ring when the message loop runs, so the
    // wait below is for the timer alone.
    std::thread writer ([&] { logger.log (logWarn, "from the audio thread"); });
    writer.join();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! capture.lines().empty(); }));
    const auto lines = capture.lines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].text, "from the audio thread");
    EXPECT_EQ (lines[0].level, spdlog::level::warn);
    EXPECT_TRUE (lines[0].onMessageThread);
}

TEST (LockfreeLoggerTest, ARecordAfterAQuietSpellStillArrives)
{
    test::LuaLogCapture capture;
    LockfreeLogger logger;
    // Long enough for the looks to have slowed to their longest wait.
    test::pumpMessagesFor (std::chrono::milliseconds (3 * LockfreeLogger::idleFlushIntervalMs));
    std::thread writer ([&] { logger.log (logInfo, "after the quiet"); });
    writer.join();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! capture.lines().empty(); }));
    EXPECT_EQ (capture.lines()[0].text, "after the quiet");
}

TEST (LockfreeLoggerTest, RecordsLeftInTheRingAreDiscardedWithTheLogger)
{
    test::LuaLogCapture capture;
    {
        LockfreeLogger logger;
        logger.log (logWarn, "never flushed");
    }
    // The logger is gone by now, and five flush intervals give a timer that outlived it time to
    // show itself.
    test::pumpMessagesFor (std::chrono::milliseconds (5 * LockfreeLogger::flushIntervalMs));
    EXPECT_TRUE (capture.lines().empty());
}

TEST (LockfreeLoggerTest, LoggingTouchesNoHeap)
{
    LockfreeLogger logger;
    // Built before the counter starts, so its own allocation is not counted. The three calls then
    // take three paths in turn: a whole record, one cut to fill the rest of the ring, and one
    // dropped because nothing is left.
    const std::string longText (5000, 'h');
    test::ScopedRealtimeCallCounter counter;
    logger.log (logInfo, "short");
    logger.log (logInfo, longText.c_str()); // cut
    logger.log (logInfo, "dropped");
    EXPECT_EQ (counter.getAllocationCount(), 0u);
}
} // namespace tolvin
