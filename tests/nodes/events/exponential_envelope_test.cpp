/*
 * Plays notes through the exponential envelope nodes and checks their output sample by sample,
 * together with the finished state that tells whether a voice still sounds. Tests of a fixed
 * course render it in one call that returns the samples and the state. Tests that change a setting
 * midway keep a rig and render from it several times, so each call goes on from the state the last
 * one left.
 */
#include "tests/nodes/events/note_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tolvin;
using test::EventFeed;
using test::NodeRig;

using test::noteOff;
using test::noteOn;
using test::renderAudioOut;
constexpr auto rate = test::eventsTestRate;

const test::NoteDrivenType exponential { "ExponentialEnvelope" };

TEST (ExponentialEnvelope, TheLegacyAttackReachesOneAtTheSampleThatPassesIt)
{
    // The note off at 200 takes effect on that very sample, so the hold at 1 is checked up to 199.
    const auto [out, state] = exponential.renderInEverySplit ({}, { noteOn (0), noteOff (200) }, 400);
    // 1.001 · (1 − (1 − c)^n) ≥ 1 first for n = 53, c = 1 − exp (−2π / 48).
    for (std::size_t s = 1; s < 52; ++s)
        ASSERT_GT (out[s], out[s - 1]) << s;
    // After 52 steps (1 − c)^n is about 0.0011 and the formula gives 0.9999; after 53 it is about
    // 0.00097 and gives 1.00003, which is held at exactly 1. Step n is sample n − 1, hence the
    // indices 51 and 52.
    EXPECT_LT (out[51], 1.0f);
    for (std::size_t s = 52; s < 200; ++s)
        ASSERT_EQ (out[s], 1.0f) << s;
    EXPECT_LT (out[200], 1.0f) << "the release";
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_EQ (state, AudioProcessorNode::finished);
}

TEST (ExponentialEnvelope, TheDelayCountsSamplesAndANoteOffThereEndsIt)
{
    // The delay is in seconds: 0.5 s at 48 kHz are 24000 samples of exact silence.
    const auto [delayed, delayedState] = exponential.renderInEverySplit ({ { "delay", 0.5 } }, { noteOn (0) }, 24'100);
    for (std::size_t s = 0; s < 24'000; ++s)
        ASSERT_EQ (delayed[s], 0.0f) << s;
    EXPECT_GT (delayed[24'000], 0.0f) << "the attack's first sample";
    EXPECT_EQ (delayedState, AudioProcessorNode::stillSounding);

    // The note ends before its attack has begun, so there is nothing to release and all samples
    // stay 0.
    const auto [ended, endedState] =
        exponential.renderInEverySplit ({ { "delay", 0.5 } }, { noteOn (0), noteOff (100) }, 30'000);
    EXPECT_EQ (ended, std::vector<float> (30'000, 0.0f));
    EXPECT_EQ (endedState, AudioProcessorNode::finished);
}

TEST (ExponentialEnvelope, AZeroSustainWithoutLoopEndsWhileTheNoteIsHeld)
{
    // The attack still has to reach 1 before the decay to 0 ends the envelope; no note off is
    // sent.
    const auto [out, state] = exponential.renderInEverySplit ({ { "sustain", 0.0 } }, { noteOn (0) }, 2000);
    EXPECT_EQ (out[52], 1.0f);
    EXPECT_EQ (out.back(), 0.0f);
    EXPECT_EQ (state, AudioProcessorNode::finished);

    const auto [looped, loopedState] =
        exponential.renderInEverySplit ({ { "sustain", 0.0 }, { "loopModeEnabled", 1 } }, { noteOn (0) }, 2000);
    EXPECT_EQ (loopedState, AudioProcessorNode::stillSounding) << "a loop starts again from the delay";
}

TEST (ExponentialEnvelope, AReleaseAfterASustainChangeContinuesTheOutput)
{
    auto rig = exponential.make ({ { "sustain", 0.8 } });
    EXPECT_FLOAT_EQ (renderAudioOut (rig, { noteOn (0) }, 1000).back(), 0.8f);
    rig.set ("sustain", 0.4);
    EXPECT_FLOAT_EQ (renderAudioOut (rig, {}, 64).back(), 0.4f) << "the output follows the setting at once";
    const auto released = renderAudioOut (rig, { noteOff (0) }, 64);
    // A release that began from the old sustain of 0.8 would jump above 0.4 here.
    EXPECT_LE (released[0], 0.4f);
    EXPECT_GT (released[0], 0.3f);
}

// The note is still held at 1 when the mode changes, so the silence comes from the change and not
// from a release.
TEST (ExponentialEnvelope, ALegacyChangeDropsToIdle)
{
    auto rig = exponential.make();
    EXPECT_EQ (renderAudioOut (rig, { noteOn (0) }, 200).back(), 1.0f);
    rig.set ("legacyModeEnabled", 0);
    EXPECT_EQ (renderAudioOut (rig, {}, 64), std::vector<float> (64, 0.0f));
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::finished);
}

TEST (ExponentialEnvelopeAmp, MultipliesEachChannelOfItsInput)
{
    for (const auto layout : { ChannelLayout::mono, ChannelLayout::stereo })
    {
        NodeRig rig (eventsNodeTypes, "ExponentialEnvelopeAmp", { { ids::eventsIn }, { ids::audioIn, layout } }, rate);
        auto plain = exponential.make();
        // The plain envelope gets the same note at the same rate, so its samples are the exact
        // factors for the amp, even though the amp runs in blocks of 64.
        const auto envelope = renderAudioOut (plain, { noteOn (10) }, 256);
        const auto input = test::noise (layout == ChannelLayout::stereo ? 2 : 1, 256, 7);
        const auto out = rig.process ({ { "audioIn", input } }, { 64 }, EventFeed { { "eventsIn", { noteOn (10) } } })
                             .at ("audioOut");
        ASSERT_EQ (out.size(), input.size());
        for (std::size_t c = 0; c < out.size(); ++c)
            for (std::size_t s = 0; s < 256; ++s)
                ASSERT_EQ (out[c][s], input[c][s] * envelope[s]) << c << " " << s;
    }
}
// The state describes the whole last block: one that starts with sound and ends in silence still
// counts as sounding, so that its samples aren't lost.
TEST (ExponentialEnvelope, IsFinishedOnlyAfterAWholeBlockInIdle)
{
    auto rig = exponential.make();
    renderAudioOut (rig, { noteOn (0), noteOff (100) }, 128);
    const auto ending = renderAudioOut (rig, {}, 128);
    EXPECT_GT (ending[0], 0.0f);
    EXPECT_EQ (ending.back(), 0.0f) << "the release ends in this block";
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::stillSounding) << "the block sounded";
    EXPECT_EQ (renderAudioOut (rig, {}, 128), std::vector<float> (128, 0.0f));
    EXPECT_EQ (rig.node->getFinishedState(), AudioProcessorNode::finished);
}
} // namespace
