/*
 * Checks the Envelope's level sample by sample and when it reports itself finished, and the value
 * a Duration gives for each unit. Where only the notes matter, renderInEverySplit takes settings,
 * events and a length and returns the output with the finished state. Where state between blocks
 * matters, a test keeps one rig and renders block after block, so the order of its calls is part
 * of the check.
 */
#include "tests/nodes/events/note_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace tolvin;
using test::EventFeed;
using test::NodeRig;

using test::noteOff;
using test::noteOn;
using test::renderAudioOut;
// The sample numbers below rest on 48000 Hz: 1 ms is 48 samples and 10 ms is 480.
constexpr auto rate = test::eventsTestRate;

const test::NoteDrivenType envelope { "Envelope" };

TEST (Envelope, DefaultsRiseAndFallWithinAMillisecond)
{
    auto rig = envelope.make();
    const auto before = renderAudioOut (rig, {}, 64);
    EXPECT_EQ (before, std::vector<float> (64, 0.0f));
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::stillSounding) << "no note yet";

    const auto [out, state] = envelope.renderInEverySplit ({}, { noteOn (0), noteOff (480) }, 600);
    // Attack and release take 48 samples each. Sample s of the attack is at (s + 1) / 48, so
    // sample 23 is at 0.5 and sample 47 at the top; the release from 480 on mirrors this, with
    // sample 503 at 1 - 24/48.
    EXPECT_NEAR (out[0], 1.0f / 48.0f, 1e-5f) << "the first sample is one step into the attack";
    EXPECT_NEAR (out[23], 0.5f, 1e-5f);
    EXPECT_GE (out[47], 0.999f);
    for (std::size_t s = 49; s < 480; ++s)
        ASSERT_EQ (out[s], 1.0f) << s;
    EXPECT_NEAR (out[480], 1.0f - 1.0f / 48.0f, 1e-5f) << "the release's first sample";
    EXPECT_NEAR (out[503], 0.5f, 1e-5f);
    for (std::size_t s = 530; s < 600; ++s)
        ASSERT_EQ (out[s], 0.0f) << s;
    EXPECT_EQ (state, AudioProcessorNode::finished);

    rig.node->resetWithPorts();
    EXPECT_EQ (renderAudioOut (rig, {}, 8, { 8 }), std::vector<float> (8, 0.0f));
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::stillSounding) << "initialise forgets the note";
}

TEST (Envelope, StagesFollowTheirTimesSampleExactly)
{
    // delay 10 ms, attack 5 ms, hold 10 ms, decay 5 ms to 0.5, release 10 ms.
    const std::vector<test::Setting> settings { { "delay", 0.01 },  { "attack", 0.005 }, { "hold", 0.01 },
                                                { "decay", 0.005 }, { "sustain", 0.5 },  { "release", 0.01 } };
    // With the note on at 100, the delay ends at 580, the attack at 820, the hold at 1300 and the
    // decay at 1540; the release runs from 3000 to 3480.
    const auto [out, state] = envelope.renderInEverySplit (settings, { noteOn (100), noteOff (3000) }, 4000);
    const struct
    {
        std::size_t sample;
        float level;
    } table[] = {
        { 99, 0.0f },    { 100, 0.0f },  { 579, 0.0f },  // delay: 480 samples
        { 700, 0.5f },   { 819, 1.0f },  { 1299, 1.0f }, // attack 240, hold 480
        { 1420, 0.75f }, { 1540, 0.5f }, { 2999, 0.5f }, // decay 240, sustain
        { 3240, 0.25f }, { 3480, 0.0f }, { 3999, 0.0f }, // release 480
    };
    // One step of the attack is 1/240, about 0.0042, so this tolerance lets a stage be about one
    // sample off but not two.
    for (const auto& row : table)
        EXPECT_NEAR (out[row.sample], row.level, 0.005f) << row.sample;
    EXPECT_EQ (state, AudioProcessorNode::finished);
}

TEST (Envelope, AZeroSustainHoldsUntilTheNoteOff)
{
    // The level is down at 0 long before the end, yet a held key keeps the envelope unfinished:
    // the state follows the note and not the level.
    const auto [held, heldState] = envelope.renderInEverySplit ({ { "sustain", 0.0 } }, { noteOn (3) }, 700);
    EXPECT_EQ (held.back(), 0.0f);
    EXPECT_EQ (heldState, AudioProcessorNode::stillSounding) << "the key is down";

    // The default release of 48 samples from 650 ends near 698, which leaves time in idle before
    // 800.
    const auto [released, releasedState] =
        envelope.renderInEverySplit ({ { "sustain", 0.0 } }, { noteOn (3), noteOff (650) }, 800);
    EXPECT_EQ (releasedState, AudioProcessorNode::finished);
}

TEST (Envelope, PickupStartsFromTheLevelUnlessLooping)
{
    // Released at 200, the level is 0.5 at 440, where the next note starts its 1 ms delay.
    const std::vector<Event> events { noteOn (0), noteOff (200), noteOn (440) };
    const std::vector<test::Setting> base { { "release", 0.01 },
                                            { "delay", 0.001 },
                                            { "triggerPickupModeEnabled", 1 } };
    const auto [picked, pickedState] = envelope.renderInEverySplit (base, events, 520);
    EXPECT_NEAR (picked[439], 0.5f, 0.005f);
    // The delay covers samples 440 to 487, so 460 lies inside it, and the held level must be equal
    // to the last one of the release.
    EXPECT_EQ (picked[460], picked[439]) << "the delay holds the level it picked up";

    // The same notes with only the loop added: the delay then starts from 0 and not from the level
    // picked up.
    auto looping = base;
    looping.emplace_back ("loopModeEnabled", 1);
    const auto [looped, loopedState] = envelope.renderInEverySplit (looping, events, 520);
    EXPECT_EQ (looped[460], 0.0f);
}

TEST (Envelope, ALoopWithoutTimeIsIdleAfterItsFirstStepAndANoteOffThenChangesNothing)
{
    const std::vector<test::Setting> zero { { "attack", 0.0 }, { "decay", 0.0 }, { "loopModeEnabled", 1 } };
    auto rig = envelope.make (zero);
    // Nothing in this loop takes time, so it must end in idle at level 0 and not go round forever.
    // The later note-off must not start a release from there.
    EXPECT_EQ (renderAudioOut (rig, { noteOn (0) }, 64), std::vector<float> (64, 0.0f));
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::finished) << "while the key is down";
    EXPECT_EQ (renderAudioOut (rig, { noteOff (5) }, 64), std::vector<float> (64, 0.0f));
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::finished);
}

TEST (Envelope, AnAttackSetToZeroMovesOnAtTheNextBlock)
{
    // An attack of 10 s is 480000 samples, so the first 64 only reach about 0.00013.
    auto rig = envelope.make ({ { "attack", 10.0 } });
    const auto first = renderAudioOut (rig, { noteOn (0) }, 64);
    EXPECT_LT (first.back(), 0.01f);
    rig.set ("attack", 0.0);
    const auto next = renderAudioOut (rig, {}, 64);
    EXPECT_NEAR (next[0], 1.0f, 1e-6f) << "hold 0 and a decay to a sustain of 1";
}

/** A Duration's first sample at a tempo. */
float durationAt (const std::vector<test::Setting>& settings, double bpm)
{
    NodeRig rig (eventsNodeTypes, "Duration", std::vector<test::RigInput> {}, rate, settings);
    // The block is run by hand because the tempo goes in through the BlockContext. beginBlock
    // comes before the node is processed.
    rig.graph.beginBlock (16);
    BlockContext context;
    context.numSamples = 16;
    context.bpm = bpm;
    rig.node->processWithPorts (context);
    const auto* out = rig.node->getMainOutput()->getReadPointer (0);
    // The value has to be the same over the whole block; its first and last samples stand for it.
    EXPECT_EQ (out[15], out[0]);
    return out[0];
}

// Beats become seconds as beats * 60 / bpm, so 2 beats at 120 last 1 s, and 4 Hz is a period of
// 0.25 s. A tempo that is zero, negative, infinite or NaN gives 0, so no such value gets into the
// output.
TEST (Duration, GivesTheSpanOfItsUnit)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        std::vector<test::Setting> settings;
        double bpm;
        float value;
    } cases[] = {
        { {}, 120.0, 1.0f },
        { { { "unit", "seconds" }, { "seconds", 2.5 } }, 120.0, 2.5f },
        { { { "unit", "beats" }, { "beats", 2.0 } }, 120.0, 1.0f },
        { { { "unit", "hertz" }, { "hertz", 4.0 } }, 120.0, 0.25f },
        { { { "unit", "beats" } }, 0.0, 0.0f },
        { { { "unit", "beats" } }, -60.0, 0.0f },
        { { { "unit", "beats" } }, inf, 0.0f },
        { { { "unit", "beats" } }, std::nan (""), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (durationAt (c.settings, c.bpm), c.value) << c.bpm;
}
TEST (Envelope, IsFinishedOnlyAfterAWholeBlockInIdle)
{
    auto rig = envelope.make();
    // The release starts at 100 and takes 48 samples, so it ends about 20 samples into the second
    // block. That block starts above 0 and does not count as idle; only the third, all zeros,
    // makes the envelope finished.
    renderAudioOut (rig, { noteOn (0), noteOff (100) }, 128);
    const auto ending = renderAudioOut (rig, {}, 128);
    EXPECT_GT (ending[0], 0.0f);
    EXPECT_EQ (ending.back(), 0.0f) << "the release ends in this block";
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::stillSounding) << "the block sounded";
    EXPECT_EQ (renderAudioOut (rig, {}, 128), std::vector<float> (128, 0.0f));
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::finished);
}
} // namespace
