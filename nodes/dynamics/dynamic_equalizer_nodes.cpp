/*
 * Runs two equalizer nodes in which a level detector works together with a filter. The base owns
 * the parameters, the detector and the filter, and processWith gives each block its common frame:
 * update the parameters, join the outputs, run the kernel, check the filter's state. The kernel
 * comes in as a callable, so the peaking and the shelving node differ only in what they dispatch,
 * and the shelving node in its extra mode parameter.
 */
#include "nodes/dynamics/dynamic_equalizer_nodes.h"

#include "dsp/blocks/joined_audio_block.h"
#include "nodes/dynamics/compressor_nodes.h"
#include "nodes/dynamics/kernels/dynamic_equalizer_kernels.h"

#include <algorithm>
#include <cmath>

namespace tolvin
{
namespace
{
    constexpr double minimumFrequency = 5.0, maximumFrequency = 22000.0, defaultFrequency = 1000.0;
    // 0.01, 0.2 and 0.1 as single precision holds them, widened.
    constexpr double minimumQ = 0.01f, maximumQ = 40.0, defaultQ = 1.0;
    constexpr double maximumTime = 10.0, defaultAttackTime = 0.2f, defaultReleaseTime = 0.1f;
    constexpr double gainLimit = 60.0, maximumKneeWidth = 80.0;

    inline const juce::Identifier lowShelf { "lowShelf" };
    inline const juce::Identifier highShelf { "highShelf" };
    // The position of highShelf in the choices given to mode in the DynamicShelvingFilterBase
    // constructor; the two must change together.
    constexpr int highShelfIndex = 1;

    // processWith asks for the value at the block's end, initialise for the one at its start.
    float read (const ModParameter& parameter, bool atBlockEnd)
    {
        return atBlockEnd ? parameter.getValueAtBlockEnd() : parameter.getValueAtBlockStart();
    }
} // namespace

template <typename Filter>
DynamicEqualizerBase<Filter>::DynamicEqualizerBase (const DataTree& tree)
    : frequency (ids::frequency, minimumFrequency, maximumFrequency, tree, defaultFrequency),
      q (ids::Q, minimumQ, maximumQ, tree, defaultQ), threshold (ids::threshold, -60.0, 0.0, tree, 0.0),
      slope (ids::slope, -1.0, 1.0, tree, 0.5), attackTime (ids::attackTime, 0.0, maximumTime, tree, defaultAttackTime),
      releaseTime (ids::releaseTime, 0.0, maximumTime, tree, defaultReleaseTime),
      kneeWidth (ids::kneeWidth, 0.0, maximumKneeWidth, tree, 0.0),
      makeUpGain (ids::makeUpGain, -gainLimit, gainLimit, tree, 0.0),
      levelDetectorMode (ids::levelDetectorMode, { dynamics_choices::peak, dynamics_choices::rms }, tree,
                         dynamics_choices::peak),
      configuration (ids::configuration, { dynamics_choices::returnToZero, dynamics_choices::logDomain }, tree,
                     dynamics_choices::returnToZero)
{
    addPorts (audioIn, frequency, q, threshold, slope, attackTime, releaseTime, kneeWidth, makeUpGain, audioOut,
              gainOut);
}

template <typename Filter>
void DynamicEqualizerBase<Filter>::prepare (double sampleRate, int maxBlockSize)
{
    // Whole sample rates such as 44100 or 48000 pass through single precision unchanged.
    const juce::dsp::ProcessSpec spec { static_cast<float> (sampleRate), static_cast<juce::uint32> (maxBlockSize), 2 };
    detector.prepare (spec);
    filter.prepare (spec);
}

template <typename Filter>
void DynamicEqualizerBase<Filter>::initialise()
{
    // The parameters go in first, so that both resets happen with the starting values in place and
    // not with those of an earlier run.
    update (false);
    detector.reset();
    filter.reset();
}

template <typename Filter>
void DynamicEqualizerBase<Filter>::update (bool atBlockEnd) noexcept
{
    filter.setCutoffFrequency (read (frequency, atBlockEnd));
    // Q jumps: the kernels' ticks set the damping themselves from here.
    filter.setQ (read (q, atBlockEnd), true);
    detector.setAttackTime (read (attackTime, atBlockEnd));
    detector.setReleaseTime (read (releaseTime, atBlockEnd));
    detector.setThreshold (read (threshold, atBlockEnd));
    detector.setSlope (read (slope, atBlockEnd));
    detector.setKneeWidth (read (kneeWidth, atBlockEnd));
    detector.setMakeUpGain (read (makeUpGain, atBlockEnd));
    // The indexes follow the order of the choices in the constructor: 0 is peak and 1 is rms here,
    // and for the configuration 0 is returnToZero and 1 is logDomain.
    detector.setLevelDetectorMode (levelDetectorMode.getIndex());
    detector.setConfiguration (configuration.getIndex());
}

template <typename Filter>
template <typename Run>
void DynamicEqualizerBase<Filter>::processWith (Run&& run) noexcept
{
    update (true);
    const auto joined = detail::joinAudioBlocks (audioOut.getWriteBlock(), gainOut.getWriteBlock());
    auto output = joined.getBlock();
    // The context keeps input and output apart, so the output can carry the gain as a channel that
    // the input lacks.
    run (juce::dsp::ProcessContextNonReplacing<float> (audioIn.getReadBlock(), output));

    // One test per block: states a non-finite input left must not latch.
    auto& state = filter.section.state;
    // In a recursive filter a single NaN would feed back into every later sample. The test follows
    // the run, so the block that brought the bad value is already written, and the next one starts
    // from zeros. All states are cleared together, since the finite ones stem from the same
    // disturbed run.
    if (! std::all_of (state.begin(), state.end(), [] (float s) { return std::isfinite (s); }))
        state.fill (0.0f);
}

// Instantiates the ordinary members for both filters, after their definitions. processWith is
// itself a template and is not covered by this; its calls below instantiate it, so its definition
// has to stay in view of them.
template class DynamicEqualizerBase<dsp::SVF::PeakingEqualizer>;
template class DynamicEqualizerBase<dsp::SVF::ShelvingFilter>;

DynamicPeakingEqualizerBase::DynamicPeakingEqualizerBase (const DataTree& tree) : DynamicEqualizerBase (tree) {}

void DynamicPeakingEqualizerBase::processBlock (const BlockContext&)
{
    processWith ([this] (const auto& context)
                 { detail::DynamicPeakingEqualizerKernel::dispatch (detector, context, filter); });
}

DynamicShelvingFilterBase::DynamicShelvingFilterBase (const DataTree& tree)
    : DynamicEqualizerBase (tree), mode (ids::mode, { lowShelf, highShelf }, tree, lowShelf)
{
}

void DynamicShelvingFilterBase::processBlock (const BlockContext&)
{
    // Read once before the run, so the whole block uses one shelf.
    const auto shelfMode = mode.getIndex();
    processWith (
        [this, shelfMode] (const auto& context)
        {
            // The shelf is a template argument of the kernel, so it is chosen here once per block
            // and not for each sample. Any index other than 1 gives the low shelf.
            if (shelfMode == highShelfIndex)
                detail::DynamicShelvingFilterKernel<detail::HighShelf>::dispatch (detector, context, filter);
            else
                detail::DynamicShelvingFilterKernel<detail::LowShelf>::dispatch (detector, context, filter);
        });
}
} // namespace tolvin
