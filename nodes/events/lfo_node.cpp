/*
 * Generates a low-frequency oscillation by stepping a phase through [0, 1) and shaping it into one
 * of six waveforms. process first compares the transport, period and mode with the previous block
 * and calls recompute if something differs, then passes the notes to processNoteEvents.
 * renderSegment writes raw phases into the bipolar output, and shapeSegment and the fade-in work
 * on them in place. The unipolar output is derived from the finished bipolar one, so it has to
 * come last.
 */
#include "nodes/events/lfo_node.h"

#include "nodes/events/period_units.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace tolvin
{
namespace
{
    // In the order of the constructor's choice list, because shapeSegment switches on the index of
    // the choice; the same holds for Mode below.
    enum Waveform
    {
        sine,
        square,
        triangle,
        upRamp,
        downRamp,
        random
    };

    enum Mode
    {
        modeFree,
        modeHost,
        modeNote
    };

    constexpr std::uint32_t randomModulus = 2147483647u;
    // The largest single-precision phase below 1, where a phase just below 1 would round up to it.
    constexpr float largestPhase = 0.99999994f;

    /** A value of the system's random device, or of the clock where there is no device. */
    std::uint32_t deviceSeed()
    {
        try
        {
            return std::random_device {}();
        }
        catch (const std::bad_alloc&)
        {
            // Lack of memory is not a missing device, so it is passed on; this handler must stand
            // first, as std::bad_alloc is also a std::exception.
            throw;
        }
        catch (const std::exception&)
        {
            return static_cast<std::uint32_t> (juce::Time::getHighResolutionTicks());
        }
    }

    /** The polynomial sine of a phase in [0, 1), in single precision. */
    float sineOfPhase (float p) noexcept
    {
        const auto x = p * 6.2831855f;
        const auto k = static_cast<int> (x * 0.63661975f);
        auto y = x - static_cast<float> ((k + 1) / 2) * 3.1415927f;
        if ((k & 1) != 0)
            y = -y;
        const auto z = y * y;
        const auto value = y * (0.99990666f + z * (-0.1665145f + z * (0.008239935f - z * 0.00017269264f)));
        return k >= 2 ? -value : value;
    }
} // namespace

LFO::LFO (const DataTree& tree)
    : waveform (ids::waveform, { ids::sine, ids::square, ids::triangle, ids::upRamp, ids::downRamp, ids::random }, tree,
                ids::sine),
      unit (ids::unit, periodUnitChoices(), tree, ids::seconds),
      mode (ids::mode, { ids::free, ids::host, ids::note }, tree, ids::free),
      seconds (ids::seconds, 0.0, 120.0, tree, 1.0), hertz (ids::hertz, lowestHertz, 20.0, tree, 1.0),
      beats (ids::beats, 0.001, 32.0, tree, 1.0), delay (ids::delay, 0.0, 120.0, tree, 0.0),
      attack (ids::attack, 0.0, 120.0, tree, 0.0)
{
    addPorts (eventsIn, unipolar, bipolar);

    // Without hold or decay and with a sustain of 1, the envelope is a plain delay and attack that
    // then stays at 1.
    fadeIn.setHoldTime (0.0f);
    fadeIn.setDecayTime (0.0f);
    fadeIn.setReleaseTime (0.0f);
    fadeIn.setSustainLevel (1.0f);

    seedRandomSource (deviceSeed());
    mode.setCallback ([this] { modeChanged(); });
    modeChanged();
}

void LFO::seedRandomSource (std::uint32_t seed) noexcept
{
    seed %= randomModulus;
    randomSource.seed (seed == 0 ? 1u : seed);
    drawRandomValue();
}

void LFO::drawRandomValue() noexcept
{
    // The generator gives 1 to 2^31 - 2, so u lies in [0, 1) in double precision, but the largest
    // draws round to 1.0f. Replacing that keeps randomValue below 1.
    auto u = static_cast<float> (static_cast<double> (randomSource() - 1) * 0x1p-31);
    if (u == 1.0f)
        u = 0.99999988f;
    randomValue = 2.0f * u - 1.0f;
}

void LFO::modeChanged()
{
    if (mode.getIndex() != modeNote)
        fadeIn.trigger();
}

void LFO::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    fadeIn.setSampleRate (newSampleRate);
    // Sized here so that renderSegment need not allocate; a segment must not be longer than
    // maxBlockSize.
    if (fadeInBuffer.size() != static_cast<std::size_t> (maxBlockSize))
        fadeInBuffer.assign (static_cast<std::size_t> (maxBlockSize), 0.0f);
    reset();
}

void LFO::reset()
{
    phase = 0.0;
    // Makes the next process call recompute, whatever the transport reports.
    transportValid = false;
    drawRandomValue();
    // No phase lies below 0, so the value just drawn is held for the whole first cycle.
    lastPhase = 0.0f;
    forgetHeldNote();
    fadeIn.stop();
}

void LFO::recompute() noexcept
{
    phaseIncrement = 0.0;
    if (! periodInBeats)
    {
        // The increment is the part of a cycle per sample: 0.5 s at 48000 Hz gives 1/24000. A
        // period of 0 leaves it at 0, and the phase stands still.
        if (period > 0.0 && sampleRate > 0.0)
            phaseIncrement = 1.0 / (period * sampleRate);
    }
    else if (transport.bpm > 0.0)
    {
        const auto periodInSeconds = period / (transport.bpm / 60.0);
        if (periodInSeconds > 0.0 && sampleRate > 0.0)
            phaseIncrement = 1.0 / (sampleRate * periodInSeconds);
    }
    // An infinite tempo, or one so large that the period rounds to nothing, stands still.
    if (! std::isfinite (phaseIncrement))
        phaseIncrement = 0.0;

    // Outside host mode the phase is left alone, so a new period or tempo changes the speed
    // without a jump.
    if (! hostSync || ! transport.isPlaying)
        return;
    if (period <= 0.0)
    {
        phase = 0.0;
        return;
    }
    const auto x = (periodInBeats ? transport.ppqPosition : transport.timeInSeconds) / period;
    // Before the timeline's start the phase counts on from the cycle below (-0.25 gives 0.75).
    const auto fraction = x - std::floor (x);
    // For a tiny negative x the subtraction can round to exactly 1, which is outside the phase's
    // range and becomes 0.
    phase = std::isfinite (fraction) && fraction < 1.0 ? fraction : 0.0;
}

void LFO::process (const BlockContext& context)
{
    if (context.numSamples <= 0)
        return;

    // expectedSamplePosition was advanced by the segments rendered so far, so any other position
    // is a jump. A stopped host that repeats its position counts as one too, but then recompute
    // only renews the increment.
    const auto continues = transportValid && context.timeInSamples == expectedSamplePosition
                           && context.bpm == transport.bpm && context.isPlaying == transport.isPlaying;
    transport = { context.timeInSeconds, context.ppqPosition, context.timeInSamples, context.bpm, context.isPlaying };
    transportValid = true;
    auto changed = ! continues;
    if (! continues)
        expectedSamplePosition = context.timeInSamples;

    const auto unitIndex = unit.getIndex();
    const auto inBeats = unitIndex == unitBeats;
    const auto newPeriod =
        unitIndex == unitHertz
            ? static_cast<double> (1.0f / static_cast<float> (hertz.getValue()))
            : static_cast<double> (static_cast<float> (inBeats ? beats.getValue() : seconds.getValue()));
    if (newPeriod != period || inBeats != periodInBeats)
    {
        period = newPeriod;
        periodInBeats = inBeats;
        changed = true;
    }

    const auto sync = mode.getIndex() == modeHost;
    if (sync != hostSync)
    {
        hostSync = sync;
        changed = true;
    }
    // Left until the transport, period and sync are all stored, since recompute reads each of
    // them.
    if (changed)
        recompute();

    const auto attackTime = static_cast<float> (attack.getValue());
    const auto delayTime = static_cast<float> (delay.getValue());
    fadeIn.setAttackTime (attackTime);
    fadeIn.setDelayTime (delayTime);
    // With both times at 0 the fade is bypassed; otherwise the envelope that reset left Idle would
    // hold the output at 0.
    fadesIn = attackTime > 0.0f || delayTime > 0.0f;

    processNoteEvents (eventsIn.getSourceEvents(), context.numSamples);

    // Maps -1 to 0 and 1 to 1. The fade-in is already applied, so a faded-out oscillator rests at
    // 0.5 here.
    juce::FloatVectorOperations::copy (unipolar.getWritePointer (0), bipolar.getReadPointer (0), context.numSamples);
    juce::FloatVectorOperations::multiply (unipolar.getWritePointer (0), 0.5f, context.numSamples);
    juce::FloatVectorOperations::add (unipolar.getWritePointer (0), 0.5f, context.numSamples);
}

void LFO::renderSegment (std::int32_t first, std::int32_t count) noexcept
{
    auto* samples = bipolar.getWritePointer (0) + first;
    for (std::int32_t i = 0; i < count; ++i)
    {
        samples[i] = std::min (static_cast<float> (phase), largestPhase);
        phase += phaseIncrement;
        // floor rather than subtracting 1, as a period shorter than a sample steps by more than a
        // whole cycle.
        if (phase >= 1.0)
            phase -= std::floor (phase);
    }
    expectedSamplePosition += count;
    shapeSegment (samples, count);

    if (fadesIn)
    {
        fadeIn.render (fadeInBuffer.data(), count);
        juce::FloatVectorOperations::multiply (samples, fadeInBuffer.data(), count);
    }
}

void LFO::shapeSegment (float* samples, std::int32_t count) noexcept
{
    switch (waveform.getIndex())
    {
        case square:
            for (std::int32_t i = 0; i < count; ++i)
                samples[i] = samples[i] < 0.5f ? 1.0f : -1.0f;
            break;
        case triangle:
            for (std::int32_t i = 0; i < count; ++i)
            {
                const auto p = samples[i];
                // Starts at 0, peaks at 1 for p = 0.25, falls through 0 at 0.5 to -1 at 0.75 and
                // climbs back: p = 0.8 gives -0.8.
                samples[i] = p <= 0.25f ? 4.0f * p : (p > 0.75f ? 4.0f * p - 4.0f : 2.0f - 4.0f * p);
            }
            break;
        case upRamp:
            for (std::int32_t i = 0; i < count; ++i)
                samples[i] = 2.0f * samples[i] - 1.0f;
            break;
        case downRamp:
            for (std::int32_t i = 0; i < count; ++i)
                samples[i] = 1.0f - 2.0f * samples[i];
            break;
        case random:
            for (std::int32_t i = 0; i < count; ++i)
            {
                const auto p = samples[i];
                // A falling phase marks a new cycle, whether it wrapped or was set back by a note
                // or the host. A phase that stands still keeps its value.
                if (lastPhase > p)
                    drawRandomValue();
                lastPhase = p;
                samples[i] = randomValue;
            }
            break;
        default:
            for (std::int32_t i = 0; i < count; ++i)
                samples[i] = sineOfPhase (samples[i]);
            break;
    }
}

void LFO::startNote (const Event::NoteOn&) noexcept
{
    // Only "note" mode restarts the cycle, since in host mode this would break the lock to the
    // timeline; the fade-in restarts in each mode.
    if (mode.getIndex() == modeNote)
        phase = 0.0;
    fadeIn.trigger();
}

// Changed and ended notes leave the oscillator running; only startNote acts on it.
void LFO::changeNote (const Event::NoteOn&) noexcept {}

void LFO::endNote() noexcept {}
} // namespace tolvin
