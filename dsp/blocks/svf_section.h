#pragma once

#include "dsp/blocks/smoothed_values.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tolvin::dsp::SVF
{
/** The [3/2] Padé approximant of tan: finite and positive up to π/2, where it
    gives 100.64866 (its pole lies at 1.5811). */
inline float padeTan (float x) noexcept
{
    return (x * 15.0f - x * (x * x)) / (15.0f - (x * x) * 6.0f);
}

/** The frequency and damping of one sample, with the terms the tick reuses. */
struct TickCoefficients
{
    /** Left unset, so that a chunk of frames costs no clearing. */
    TickCoefficients() noexcept = default;

    TickCoefficients (float frequency, float damping) noexcept
        : g (frequency), a (damping + frequency), d (1.0f / (a * frequency + 1.0f))
    {
    }

    float g;
    float a;
    float d;
};

/** The three outputs of one tick: floats, or ChannelLanes for the channels of
    a block side by side. */
template <typename Sample>
struct TickOutputs
{
    Sample highPass;
    Sample bandPass;
    Sample lowPass;
};

/** One sample of one channel (or of each lane) through the trapezoidal
    state-variable filter, advancing the integrator states s1 and s2. */
template <typename Sample>
inline TickOutputs<Sample> tick (Sample x, Sample& s1, Sample& s2, const TickCoefficients& c) noexcept
{
    const Sample highPass = ((x - c.a * s1) - s2) * c.d;
    const Sample bandPass = s1 + c.g * highPass;
    const Sample lowPass = s2 + c.g * bandPass;
    s1 = bandPass + c.g * highPass;
    s2 = lowPass + c.g * bandPass;
    return { highPass, bandPass, lowPass };
}

/** Channel 0 in lane 0 and channel 1 in lane 1 (lanes 2 and 3 idle at zero).
    Each channel's recurrence is a chain of dependent steps that the block's
    speed waits on; run as lanes, the channels take one set of instructions,
    each lane rounding exactly as a float would. */
using ChannelLanes = float __attribute__ ((vector_size (16)));

/** The part every trapezoidal state-variable section starts with: two
    integrator states per channel for two channels, the ramped frequency (g)
    and damping (k) coefficients, and the settings they came from. Audio
    thread only; allocation-free. */
struct SectionState
{
    /** Ramp time of every coefficient and gain ramp, in seconds: 220 steps at
        44.1 kHz, 239 at 48 kHz (the float lies just below 0.005). */
    static constexpr float rampTime = 0.005f;

    /** Builds the state of a section at rest with damping k = 2 R. */
    explicit SectionState (float initialHalfDamping) noexcept;

    /** The input of a steady two-sample step whose first sample ended the
        last block: that sample's output is written, and the states stay at
        the step's start until the next sample completes the step or, when it
        cannot, a tick with the first sample's coefficients takes the input
        in. */
    struct WaitingSample
    {
        /** Channel 0, channel 1. */
        std::array<float, 2> input {};
        TickCoefficients filter { 0.0f, 0.0f };
        /** The channels of the block that left it; 0: no sample waits. */
        std::size_t numChannels = 0;
    };

    /** s1, s2 of channel 0, then s1, s2 of channel 1. */
    std::array<float, 4> state {};
    WaitingSample waiting;
    /** Value 0: g; value 1: k. */
    SmoothedValues<2> coefficients;
    /** R = k / 2 as last set, kept to skip ramps that change nothing. */
    float halfDamping;
    /** In Hz, after clamping. */
    float cutoffFrequency = 1000.0f;
    /** π / sample rate; 0 before the first prepare, which makes g 0. */
    float piOverSampleRate = 0.0f;

    SmoothedValues<2>::Value& frequencyCoefficient() noexcept { return coefficients.values[0]; }
    SmoothedValues<2>::Value& dampingCoefficient() noexcept { return coefficients.values[1]; }
};

/** Sets the cutoff, clamped to [0.0001 Hz, sample rate / 2]. Unforced, an
    unchanged cutoff does nothing and a new one ramps g; forced, g jumps. */
void setCutoffFrequency (SectionState& section, float frequency, bool force) noexcept;

/** Stores R and, when it changed, ramps (or with force jumps) k to 2 R. */
void setHalfDamping (SectionState& section, float halfDamping, bool force) noexcept;

/** Takes the spec's sample rate (nothing else of it), gives the ramps to come
    floor (rampTime × rate) steps, ends the ramps under way, and makes g jump
    to the stored cutoff's value at the new rate. */
void prepareCoefficients (SectionState& section, const juce::dsp::ProcessSpec& spec) noexcept;

/** Clears the integrator states, drops a waiting sample and ends the
    coefficient ramps at their targets. */
void resetStateAndRamps (SectionState& section) noexcept;

/** Takes a waiting sample (if any) into the states with one tick, as the
    per-sample forms must before they read the states. */
void takeWaitingSample (SectionState& section) noexcept;

/** The samples until every one of the ramps rests on its target. */
template <typename... Ramps>
std::size_t samplesUntilSteady (const Ramps&... ramps) noexcept
{
    return static_cast<std::size_t> (std::max ({ ramps.getRemainingSteps()... }));
}

namespace detail
{
    /** The steady section as a state-space step over two samples: with the
        states s = (s1, s2) and inputs x0, x1, s grows by E s + U0 x0 + U1 x1
        (E = A² − I, kept apart from I so that low cutoffs, where A is close
        to I, keep their precision), and the outputs are C s + D x0 and
        C1 s + P x0 + D x1. Computed in double from one frame. */
    struct PairStep
    {
        template <typename Frame>
        explicit PairStep (const Frame& frame) noexcept
        {
            const double g = frame.filter.g, a = frame.filter.a;
            const double d = 1.0 / (a * g + 1.0);
            const double gd = g * d;
            // One step: s' = s + e s + b x; y = c s + dx x.
            const double e[2][2] = { { -2.0 * gd * a, -2.0 * gd }, { 2.0 * gd, -2.0 * g * gd } };
            const double b[2] = { 2.0 * gd, 2.0 * g * gd };
            const double highPass = frame.output (TickOutputs<float> { 1.0f, 0.0f, 0.0f });
            const double bandPass = frame.output (TickOutputs<float> { 0.0f, 1.0f, 0.0f });
            const double lowPass = frame.output (TickOutputs<float> { 0.0f, 0.0f, 1.0f });
            const double c[2] = { -d * a * highPass + d * bandPass + gd * lowPass,
                                  -d * highPass - gd * bandPass + (1.0 - g * gd) * lowPass };
            const double dx = (highPass + g * bandPass + g * g * lowPass) * d;

            for (int i = 0; i < 2; ++i)
            {
                for (int j = 0; j < 2; ++j)
                    growth[i][j] = static_cast<float> (2.0 * e[i][j] + e[i][0] * e[0][j] + e[i][1] * e[1][j]);
                first[i] = static_cast<float> (b[i] + e[i][0] * b[0] + e[i][1] * b[1]);
                second[i] = static_cast<float> (b[i]);
                stateToOutput[i] = static_cast<float> (c[i]);
                stateToNextOutput[i] = static_cast<float> (c[i] + c[0] * e[0][i] + c[1] * e[1][i]);
            }
            direct = static_cast<float> (dx);
            firstToNextOutput = static_cast<float> (c[0] * b[0] + c[1] * b[1]);
        }

        /** The output of the step's first sample. */
        ChannelLanes firstOutput (ChannelLanes s1, ChannelLanes s2, ChannelLanes x0) const noexcept
        {
            return stateToOutput[0] * s1 + stateToOutput[1] * s2 + direct * x0;
        }

        /** The output of the step's second sample. */
        ChannelLanes secondOutput (ChannelLanes s1, ChannelLanes s2, ChannelLanes x0, ChannelLanes x1) const noexcept
        {
            return stateToNextOutput[0] * s1 + stateToNextOutput[1] * s2 + (firstToNextOutput * x0 + direct * x1);
        }

        /** Moves the states on by both samples. */
        void advance (ChannelLanes& s1, ChannelLanes& s2, ChannelLanes x0, ChannelLanes x1) const noexcept
        {
            const auto grown1 = s1 + (first[0] * x0 + second[0] * x1);
            const auto grown2 = s2 + (first[1] * x0 + second[1] * x1);
            const auto s1Next = grown1 + (growth[0][0] * s1 + growth[0][1] * s2);
            s2 = grown2 + (growth[1][0] * s1 + growth[1][1] * s2);
            s1 = s1Next;
        }

        float growth[2][2];
        float first[2];
        float second[2];
        float stateToOutput[2];
        float stateToNextOutput[2];
        float direct;
        float firstToNextOutput;
    };

    /** Whether a waiting sample can finish its step with this frame. */
    inline bool sameFilter (const TickCoefficients& a, const TickCoefficients& b) noexcept
    {
        return a.g == b.g && a.a == b.a && a.d == b.d;
    }

    /** Samples of the frames computed ahead of the recurrence while ramping:
        the coefficient work (a division per sample) then runs apart from the
        recurrence's chain, and the frames stay small on the stack. */
    constexpr std::size_t rampChunkLength = 32;

    /** The recurrence runs sample by sample while any ramp moves; from the
        sample where the last one rests, the steady frame's two-sample steps
        take over. Steps count from that sample and a half-done one waits
        across a block border, so the samples do not depend on how the stream
        is split into blocks. */
    template <std::size_t numChannels, typename NextFrame>
    void processLanes (SectionState& section, const float* const* input, float* const* output, std::size_t numSamples,
                       std::size_t rampLength, NextFrame& nextFrame) noexcept
    {
        constexpr auto stereo = numChannels == 2;
        const auto rampedLength = std::min (rampLength, numSamples);
        auto& waiting = section.waiting;
        if (waiting.numChannels != 0 && (rampedLength > 0 || waiting.numChannels != numChannels))
            takeWaitingSample (section);

        // A mono block leaves channel 1's states alone; its lane runs silent.
        ChannelLanes s1 { section.state[0], stereo ? section.state[2] : 0.0f, 0.0f, 0.0f };
        ChannelLanes s2 { section.state[1], stereo ? section.state[3] : 0.0f, 0.0f, 0.0f };

        const auto inputAt = [&] (std::size_t i) {
            return ChannelLanes { input[0][i], stereo ? input[1][i] : 0.0f, 0.0f, 0.0f };
        };
        const auto write = [&] (std::size_t i, ChannelLanes y)
        {
            output[0][i] = y[0];
            if constexpr (stereo)
                output[1][i] = y[1];
        };

        using Frame = decltype (nextFrame());
        if (rampedLength > 0)
        {
            std::array<Frame, rampChunkLength> frames;
            for (std::size_t start = 0; start < rampedLength; start += rampChunkLength)
            {
                const auto length = std::min (rampChunkLength, rampedLength - start);
                for (std::size_t i = 0; i < length; ++i)
                    frames[i] = nextFrame();
                for (std::size_t i = 0; i < length; ++i)
                    write (start + i, frames[i].output (tick (inputAt (start + i), s1, s2, frames[i].filter)));
            }
        }

        if (rampedLength < numSamples)
        {
            const auto frame = nextFrame();
            const PairStep step (frame);
            auto i = rampedLength;
            if (waiting.numChannels != 0)
            {
                const ChannelLanes x0 { waiting.input[0], waiting.input[1], 0.0f, 0.0f };
                if (sameFilter (waiting.filter, frame.filter))
                {
                    const auto x1 = inputAt (i);
                    write (i, step.secondOutput (s1, s2, x0, x1));
                    step.advance (s1, s2, x0, x1);
                    ++i;
                }
                else
                {
                    tick (x0, s1, s2, waiting.filter);
                }
                waiting.numChannels = 0;
            }

            for (; i + 1 < numSamples; i += 2)
            {
                const auto x0 = inputAt (i), x1 = inputAt (i + 1);
                write (i, step.firstOutput (s1, s2, x0));
                write (i + 1, step.secondOutput (s1, s2, x0, x1));
                step.advance (s1, s2, x0, x1);
            }

            if (i < numSamples)
            {
                const auto x0 = inputAt (i);
                write (i, step.firstOutput (s1, s2, x0));
                waiting = { { x0[0], x0[1] }, frame.filter, numChannels };
            }
        }

        auto s = section.state;
        s[0] = s1[0];
        s[1] = s2[0];
        if constexpr (stereo)
        {
            s[2] = s1[1];
            s[3] = s2[1];
        }

        const auto finite =
            std::all_of (s.begin(), s.end(), [] (float value) { return std::isfinite (value); })
            && (waiting.numChannels == 0 || (std::isfinite (waiting.input[0]) && std::isfinite (waiting.input[1])));
        if (! finite)
        {
            s.fill (0.0f);
            waiting = {};
        }

        section.state = s;
    }
} // namespace detail

/** Runs a block of at most two channels (in and out may be the same memory)
    through the section's states. nextFrame() advances every ramp of the
    section by one sample and returns a default-constructible frame with
    `filter` (the TickCoefficients) and a template `output (TickOutputs)`;
    rampLength is the samples until every ramp it reads rests. It is called
    per sample over those, then once for the rest of the block, which takes
    the two-sample steps of PairStep (the same filter, rounded apart). A block
    without channels leaves a waiting sample waiting and still advances the
    ramps by its length; states that went non-finite are cleared at the end,
    so the next finite block is finite. */
template <typename NextFrame>
void processBlock (SectionState& section, const float* const* input, float* const* output, std::size_t numChannels,
                   std::size_t numSamples, std::size_t rampLength, NextFrame&& nextFrame) noexcept
{
    jassert (numChannels <= 2);
    if (numSamples == 0)
        return;

    if (numChannels == 0)
    {
        for (std::size_t i = 0; i < std::min (rampLength, numSamples); ++i)
            nextFrame();
        return;
    }

    if (numChannels == 1)
        detail::processLanes<1> (section, input, output, numSamples, rampLength, nextFrame);
    else
        detail::processLanes<2> (section, input, output, numSamples, rampLength, nextFrame);
}

/** What every section offers over its leading state: the cutoff setter and
    both context forms of process. The output block's channels (at most two)
    and length govern; channel c of the input feeds channel c of the output.
    Derived supplies processChannels (input, output, numChannels,
    numSamples), in and out possibly the same memory. */
template <typename Derived>
class Section
{
public:
    void setCutoffFrequency (float frequency, bool force = false) noexcept
    {
        SVF::setCutoffFrequency (section, frequency, force);
    }

    void process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        run (context.getInputBlock(), context.getOutputBlock());
    }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        run (context.getInputBlock(), context.getOutputBlock());
    }

    /** The leading state, for owners that run the recurrence themselves
        (after takeWaitingSample). */
    SectionState section;

protected:
    explicit Section (float initialHalfDamping) noexcept : section (initialHalfDamping) {}

private:
    template <typename InputBlock>
    void run (const InputBlock& in, const juce::dsp::AudioBlock<float>& out) noexcept
    {
        const std::array<const float*, 2> inputs { in.getNumChannels() > 0 ? in.getChannelPointer (0) : nullptr,
                                                   in.getNumChannels() > 1 ? in.getChannelPointer (1) : nullptr };
        const std::array<float*, 2> outputs { out.getNumChannels() > 0 ? out.getChannelPointer (0) : nullptr,
                                              out.getNumChannels() > 1 ? out.getChannelPointer (1) : nullptr };
        static_cast<Derived&> (*this).processChannels (inputs.data(), outputs.data(), out.getNumChannels(),
                                                       out.getNumSamples());
    }
};
} // namespace tolvin::dsp::SVF
