/*
 * Checks the LFO node's waveforms, periods, phase restarts, held random values and fade-in by
 * rendering it in blocks of 64 samples at 48 kHz. Tests build a rig with makeLfo and render it
 * through render, which feeds events, or through renderWithTransport, which steps the blocks by
 * hand so that tempo, position and play state are under the test's control. The upward ramp serves
 * as a probe of the phase: its value is 2 * phase - 1, so a sample tells the phase and wrapsOf
 * finds where cycles begin. Successive renderWithTransport calls on one rig carry on from the
 * phase the last one left.
 */
#include "nodes/events/lfo_node.h"
#include "tests/nodes/events/note_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace tolvin;
using test::EventFeed;
using test::NodeRig;
using test::noteOn;

constexpr auto rate = test::eventsTestRate;

NodeRig makeLfo (const std::vector<test::Setting>& settings = {})
{
    return NodeRig (eventsNodeTypes, "LFO", { { ids::eventsIn } }, rate, settings);
}

AudioOutput& outputNamed (NodeRig& rig, const juce::String& name)
{
    for (auto* output : rig.getOutputs())
        if (output->getName().toString() == name)
            return *output;
    // An unknown name throws, so a misspelt output stops the test with that name instead of
    // handing back a null pointer.
    throw std::logic_error ("no output " + name.toStdString());
}

/** Both outputs over length samples in blocks of 64, with the events. */
std::map<juce::String, test::Signal> render (NodeRig& rig, std::size_t length, const std::vector<Event>& events = {})
{
    return rig.process ({}, { 64 }, EventFeed { { "eventsIn", events } }, length);
}

std::vector<float> bipolarOf (NodeRig& rig, std::size_t length, const std::vector<Event>& events = {})
{
    return render (rig, length, events).at ("bipolar")[0];
}

/** The bipolar output of blocks of numSamples that follow the transport from the context on. */
std::vector<float> renderWithTransport (NodeRig& rig, BlockContext context, int numBlocks)
{
    std::vector<float> out;
    for (int block = 0; block < numBlocks; ++block)
    {
        // The block is opened on the graph before the node processes it, and the samples are
        // copied out before the next block begins.
        rig.graph.beginBlock (context.numSamples);
        rig.node->processWithPorts (context);
        const auto* samples = outputNamed (rig, "bipolar").getReadPointer (0);
        out.insert (out.end(), samples, samples + context.numSamples);
        // The context is this function's own copy. Its three positions advance together, so
        // successive blocks look like one continuous run rather than a jump: at 120 bpm, 64
        // samples add 64 / 48000 * 2 = 0.00267 beats.
        context.timeInSamples += context.numSamples;
        context.timeInSeconds += context.numSamples / rate;
        context.ppqPosition += context.numSamples / rate * context.bpm / 60.0;
    }
    return out;
}

// A playing transport whose seconds and samples are derived from the beat position, so the three
// agree: beat 3.25 at 120 bpm is 1.625 s, or sample 78000.
BlockContext playingAt (double ppq, double bpm = 120.0)
{
    BlockContext context;
    context.numSamples = 64;
    context.bpm = bpm;
    context.ppqPosition = ppq;
    context.timeInSeconds = ppq * 60.0 / bpm;
    context.timeInSamples = static_cast<std::int64_t> (std::llround (context.timeInSeconds * rate));
    context.isPlaying = true;
    return context;
}

/** The samples at which the phase wrapped: where an upward ramp falls. */
std::vector<std::size_t> wrapsOf (const std::vector<float>& ramp)
{
    std::vector<std::size_t> wraps;
    // Each index is the first sample of a new cycle: -1, 0, 0.9, -1 gives 3. The comparison is
    // strict, so a constant signal has no wraps.
    for (std::size_t s = 1; s < ramp.size(); ++s)
        if (ramp[s] < ramp[s - 1])
            wraps.push_back (s);
    return wraps;
}

TEST (LFO, EveryWaveformStartsAtPhaseZeroAfterAReset)
{
    const struct
    {
        const char* waveform;
        float bipolar, unipolar;
    } cases[] = { { "sine", 0.0f, 0.5f },
                  { "square", 1.0f, 1.0f },
                  { "triangle", 0.0f, 0.5f },
                  { "upRamp", -1.0f, 0.0f },
                  { "downRamp", 1.0f, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.waveform);
        auto rig = makeLfo ({ { "waveform", c.waveform } });
        // Moves the phase away from zero first, so that the values below come from the reset and
        // not from a freshly built node.
        render (rig, 1000);
        rig.node->resetWithPorts();
        const auto out = render (rig, 4);
        EXPECT_EQ (out.at ("bipolar")[0][0], c.bipolar);
        EXPECT_EQ (out.at ("unipolar")[0][0], c.unipolar);
    }
}

TEST (LFO, TheSinePolynomialFollowsTheSine)
{
    auto rig = makeLfo ({ { "unit", "hertz" }, { "hertz", 20.0 } });
    const auto out = bipolarOf (rig, 2400);
    // At 20 Hz one cycle is 48000 / 20 = 2400 samples, so the render covers exactly one; every
    // seventh sample still reaches all parts of the curve.
    for (std::size_t s = 0; s < out.size(); s += 7)
        ASSERT_NEAR (out[s], std::sin (2.0 * M_PI * static_cast<double> (s) / 2400.0), 3e-4) << s;
}

TEST (LFO, PeriodsInSecondsHertzAndBeats)
{
    auto hertz = makeLfo ({ { "unit", "hertz" }, { "waveform", "upRamp" } });
    // No hertz value is set, so this also relies on a default of 1 Hz. The 100 samples beyond the
    // second wrap leave room for it to land slightly late, and its tolerance is wider because
    // rounding adds up over two cycles.
    const auto second = bipolarOf (hertz, 96'100);
    const auto wraps = wrapsOf (second);
    ASSERT_EQ (wraps.size(), 2u);
    EXPECT_NEAR (static_cast<double> (wraps[0]), 48000.0, 1.0);
    EXPECT_NEAR (static_cast<double> (wraps[1]), 96000.0, 2.0);
    EXPECT_NEAR (second[100], second[wraps[0] + 100], 1e-3f) << "it repeats";

    const struct
    {
        double bpm;
        std::size_t wraps;
    } tempos[] = { { 120.0, 3 }, { 0.0, 0 }, { -120.0, 0 }, { std::numeric_limits<double>::infinity(), 0 } };
    for (const auto& t : tempos)
    {
        SCOPED_TRACE (t.bpm);
        auto beats = makeLfo ({ { "unit", "beats" }, { "beats", 1.0 }, { "waveform", "upRamp" } });
        auto context = playingAt (0.0, t.bpm);
        context.isPlaying = false;
        // 1200 blocks are 76800 samples. At 120 bpm a beat lasts 24000, so 3.2 cycles pass and
        // give three wraps. The zero, negative and infinite tempos must leave the ramp at its
        // start.
        const auto out = renderWithTransport (beats, context, 1200);
        EXPECT_EQ (wrapsOf (out).size(), t.wraps);
        if (t.wraps > 0)
            EXPECT_NEAR (static_cast<double> (wrapsOf (out)[0]), 24000.0, 1.0) << "half a second";
        else
            EXPECT_EQ (out.back(), -1.0f) << "it stands still";
    }

    // At 10000 bpm a beat is 288 samples, so 0.001 beats is 0.288 samples and the phase moves by
    // about 3.47 cycles per sample. Subtracting 1 once would not bring it back into range.
    auto fast = makeLfo ({ { "unit", "beats" }, { "beats", 0.001 }, { "waveform", "upRamp" } });
    for (const auto sample : renderWithTransport (fast, playingAt (0.0, 10'000.0), 4))
        ASSERT_TRUE (sample >= -1.0f && sample < 1.0f) << "increments above 1 wrap";
}

TEST (LFO, HostModeTakesThePhaseFromTheTransportWhenItJumps)
{
    auto rig = makeLfo ({ { "mode", "host" }, { "unit", "beats" }, { "waveform", "upRamp" } });
    const auto out = renderWithTransport (rig, playingAt (3.25), 2);
    EXPECT_FLOAT_EQ (out[0], -0.5f) << "phase 0.25";
    const auto increment = 1.0f / 24000.0f;
    EXPECT_NEAR (out[64], -0.5f + 2.0f * 64.0f * increment, 1e-5f) << "the next block runs on freely";

    const auto jumped = renderWithTransport (rig, playingAt (7.5), 1);
    EXPECT_FLOAT_EQ (jumped[0], 0.0f) << "phase 0.5 after the jump";

    // The fraction is taken downwards, not towards zero: -0.25 lies 0.75 into the beat that starts
    // at -1, and 2 * 0.75 - 1 = 0.5.
    const auto before = renderWithTransport (rig, playingAt (-0.25), 1);
    EXPECT_FLOAT_EQ (before[0], 0.5f) << "before the timeline's start: phase 0.75";

    // Beat 3.25 would give -0.5 if it were followed. With the transport stopped, the ramp instead
    // goes one step on from the last sample of the block before.
    auto stopped = playingAt (3.25);
    stopped.isPlaying = false;
    const auto free = renderWithTransport (rig, stopped, 1);
    EXPECT_FLOAT_EQ (free[0], before[63] + 2.0f * increment) << "a stopped transport leaves the phase running";
}

TEST (LFO, NoteModeRestartsThePhaseAtTheNote)
{
    auto rig = makeLfo ({ { "mode", "note" }, { "waveform", "upRamp" } });
    // Sample 100 is the 37th of the second block, so the restart has to happen inside a block and
    // not at its edge.
    const auto out = bipolarOf (rig, 256, { noteOn (100) });
    EXPECT_GT (out[99], -1.0f);
    EXPECT_EQ (out[100], -1.0f);
}

TEST (LFO, RandomHoldsEachValueFromOneWrapToTheNext)
{
    const std::vector<test::Setting> settings { { "unit", "hertz" }, { "hertz", 20.0 } };
    auto ramp = makeLfo (settings);
    ramp.set ("waveform", "upRamp");
    const auto wraps = wrapsOf (bipolarOf (ramp, 7300));
    // Three wraps in 7300 samples split the output into four held values, the length of the
    // sequence below; more would index past its end.
    ASSERT_EQ (wraps.size(), 3u);

    auto rig = makeLfo (settings);
    rig.set ("waveform", "random");
    // The seed fixes the first draw: 42 * 48271 = 2027382, divided by 2147483647 is 0.000944, and
    // 2u - 1 gives -0.998112.
    dynamic_cast<LFO&> (*rig.node).seedRandomSource (42);
    const auto out = bipolarOf (rig, 7300);
    // minstd from 42, 2u - 1 in single precision.
    const float sequence[] = { -0.998111844f, 0.142725706f, -0.486381173f, -0.104652703f };
    std::size_t value = 0;
    for (std::size_t s = 0; s < out.size(); ++s)
    {
        if (value < wraps.size() && s == wraps[value])
            ++value;
        ASSERT_EQ (out[s], sequence[value]) << s;
    }
}

TEST (LFO, TheFadeInWaitsForANoteOrAModeAfterAPrepare)
{
    auto reference = makeLfo();
    const auto plain = bipolarOf (reference, 50'000);

    auto delayed = makeLfo ({ { "delay", 1.0 } });
    const auto rest = render (delayed, 1000);
    EXPECT_EQ (rest.at ("bipolar")[0], std::vector<float> (1000, 0.0f));
    EXPECT_EQ (rest.at ("unipolar")[0], std::vector<float> (1000, 0.5f));

    auto noted = makeLfo ({ { "delay", 1.0 } });
    const auto out = bipolarOf (noted, 50'000, { noteOn (500) });
    // The delay of 1 s is 48000 samples from the note at 500, so it ends at 48500. The two loops
    // leave out samples 48499 and 48500, which allows the end to fall a sample either way.
    for (std::size_t s = 0; s < 48'499; ++s)
        ASSERT_EQ (out[s], 0.0f) << s;
    // Exact equality with the undelayed node shows that the phase kept running during the delay
    // and that the note did not restart it in the default mode.
    for (std::size_t s = 48'501; s < out.size(); ++s)
        ASSERT_EQ (out[s], plain[s]) << s;

    auto moded = makeLfo ({ { "attack", 0.01 } });
    render (moded, 640);
    moded.set ("mode", "host");
    // An attack of 0.01 s is 480 samples, so 2000 samples reach well past the end of the fade.
    const auto faded = bipolarOf (moded, 2000);
    EXPECT_GT (std::abs (faded.back()), 0.0f) << "a change of mode starts the fade-in";
}
} // namespace
