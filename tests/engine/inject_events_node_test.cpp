/*
 * Tests how the events of a whole driver block are handed on piece by piece. injectPiece takes the
 * events, the start and length of the piece and the length of the whole block, queues those that
 * fall in the piece, and returns how many it had to drop. clearOutputEvents comes before each
 * further piece, so that each list of times shows one piece alone.
 */
#include "engine/engine_environment.h"
#include "engine/inject_events_node.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using namespace tolvin;
using ::testing::ElementsAre;

std::vector<std::int32_t> timesOf (const EventQueue& queue)
{
    std::vector<std::int32_t> times;
    for (const auto& event : queue)
        times.push_back (event.time);
    return times;
}

TEST (InjectEventsNode, EachPieceTakesItsEventsAtTheirOffsetsAndOutsideTimesGoToTheEnds)
{
    EngineEnvironment environment;
    InjectEventsNode node (environment.getRealtimeMemory());
    std::vector<Event> driver;
    // In the piece at 0, -3 is raised to 0 and 127 stays. In the piece at 128, the times 128 and
    // 200 become 0 and 72. The 305 is pulled back to 299, the last sample of the block, which is
    // 43 in the piece at 256.
    for (const auto time : { -3, 0, 127, 128, 200, 300 + 5 })
        driver.emplace_back (Event (Event::AllNotesOff {})).time = time;

    const auto& queue = *node.getEventsOutput().getEvents();
    EXPECT_TRUE (node.clearOutputEvents()) << "it is an event producer";
    EXPECT_EQ (node.injectPiece (driver, 0, 128, 300), 0u);
    EXPECT_THAT (timesOf (queue), ElementsAre (0, 0, 127));

    node.clearOutputEvents();
    node.injectPiece (driver, 128, 128, 300);
    EXPECT_THAT (timesOf (queue), ElementsAre (0, 72));

    node.clearOutputEvents();
    node.injectPiece (driver, 256, 44, 300);
    EXPECT_THAT (timesOf (queue), ElementsAre (43)) << "a time past the block acts at its last sample";
}

TEST (InjectEventsNode, EventsTheMemoryCannotHoldAreDroppedAndCounted)
{
    EngineEnvironment environment { 256 * 1024 };
    InjectEventsNode node (environment.getRealtimeMemory());
    std::vector<Event> driver (10'000, Event (Event::NoteOn { 0, 60, 1.0f, 0 }));

    const auto dropped = node.injectPiece (driver, 0, 128, 128);
    EXPECT_GT (dropped, 0u);
    // Queued and dropped events must add up to those given, so none can vanish uncounted.
    EXPECT_EQ (node.getEventsOutput().getEvents()->size() + dropped, 10'000u);
}
} // namespace
