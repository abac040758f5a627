/*
 * Checks how the slicer turns sample ranges of a block into positions in seconds and beats, and
 * how its walk cuts a block at the events. The walk sets the slicer's interval before it calls
 * back, so the callbacks read their range from the slicer itself.
 */
#include "nodes/events/event_interval_slicer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace tolvin;

EventIntervalSlicer makeSlicer()
{
    EventIntervalSlicer slicer;
    slicer.sampleRate = 48000.0;
    return slicer;
}

TEST (EventIntervalSlicer, PositionsCountFromTheBlockInSecondsAndBeats)
{
    auto slicer = makeSlicer();
    slicer.setInterval (24000, 0, BlockContext { 64, 120.0 });
    EXPECT_DOUBLE_EQ (slicer.posSeconds, 0.5);
    EXPECT_DOUBLE_EQ (slicer.posBeats, 1.0);
    EXPECT_EQ (slicer.lenSeconds, 0.0);
}

TEST (EventIntervalSlicer, WhilePlayingAnIntervalJustAfterThePreviousEndJoinsIt)
{
    for (const auto playing : { true, false })
    {
        SCOPED_TRACE (playing);
        auto slicer = makeSlicer();
        // At 60 beats a minute seconds and beats are equal, and 480 samples last 0.01 s. The
        // second interval would run from 0.0104 to 0.0204; while playing it starts at 0.01 instead
        // and grows to 0.0104, so its end stays put.
        BlockContext context { 4800, 60.0 };
        context.isPlaying = playing;
        slicer.setInterval (0, 480, context);
        const auto end = slicer.posSeconds + slicer.lenSeconds;

        context.timeInSeconds = 0.0004;
        context.ppqPosition = 0.0004;
        slicer.setInterval (480, 480, context);
        EXPECT_DOUBLE_EQ (slicer.posSeconds, playing ? end : end + 0.0004);
        EXPECT_DOUBLE_EQ (slicer.lenSeconds, playing ? 0.0104 : 0.01);
        EXPECT_DOUBLE_EQ (slicer.posBeats, playing ? 0.01 : 0.0104);
    }
}

TEST (EventIntervalSlicer, TheWalkCutsAtEveryEventAndGivesEachItsInstant)
{
    EventQueue events;
    for (const auto time : { 0, 5, 5, 40 })
    {
        auto& event = events.emplace_back (Event (Event::AllNotesOff {}));
        event.time = time;
    }

    auto slicer = makeSlicer();
    std::vector<std::pair<char, std::pair<int, int>>> steps;
    slicer.walk (
        events, BlockContext { 16 },
        [&] {
            steps.push_back ({ 'i', { slicer.start, slicer.length } });
        },
        [&] (const Event&) {
            steps.push_back ({ 'e', { slicer.start, slicer.length } });
        });

    // No empty interval is reported before the event at 0 or between the two at 5. The lengths 5,
    // 10 and 1 add up to the block's 16 samples.
    const std::vector<std::pair<char, std::pair<int, int>>> expected {
        { 'e', { 0, 0 } },  { 'i', { 0, 5 } },  { 'e', { 5, 0 } },  { 'e', { 5, 0 } },
        { 'i', { 5, 10 } }, { 'e', { 15, 0 } }, { 'i', { 15, 1 } },
    };
    EXPECT_EQ (steps, expected) << "the event at 40 acts at the block's last sample";
}
} // namespace
