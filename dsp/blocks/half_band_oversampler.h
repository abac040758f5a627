#pragma once

#include "dsp/blocks/half_band_stage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <span>

namespace tolvin::dsp
{
/** Splits every channel of `source` into its even samples (into `even`) and
    its odd samples (into `odd`), for as many pairs as `even` has samples. */
void deinterleavePairs (const juce::dsp::AudioBlock<const float>& source, const juce::dsp::AudioBlock<float>& even,
                        const juce::dsp::AudioBlock<float>& odd) noexcept;

namespace detail
{
    void upsample (std::span<HalfBandStage> stages, const std::array<juce::dsp::AudioBlock<float>, 2>& chunkBlocks,
                   const juce::dsp::AudioBlock<float>& workBlock,
                   const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    void downsample (std::span<HalfBandStage> stages, std::span<std::array<float, 2>> previousOdd,
                     const std::array<juce::dsp::AudioBlock<float>, 2>& branchBlocks,
                     const std::array<juce::dsp::AudioBlock<float>, 2>& extraBlocks,
                     const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;
} // namespace detail

/** Raises (ExtraBuffers false) or lowers (ExtraBuffers true, see the
    specialisation below) the sample rate by 2^numStages through up to
    MaxStages half-band stages, for one or two channels.

    The way up: stage 0 doubles the base rate. The owner sets numStages (then
    calls allocateBuffers), prepares, and hands each active stage its filter
    through setUpsamplingCoefficients. Processing never allocates; prepare,
    allocateBuffers and setUpsamplingCoefficients do. */
template <std::size_t MaxStages, bool ExtraBuffers = false>
class HalfBandOversampler
{
public:
    /** Takes the channel count and the largest base-rate block, clears every
        stage's history and sizes the buffers. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        numChannels = spec.numChannels;
        maxBlockSize = spec.maximumBlockSize;
        for (auto& stage : stages)
            stage.clearState();

        allocateBuffers();

        if (chunkBlocks[0].getNumChannels() != numChannels)
            for (std::size_t b = 0; b < chunkBlocks.size(); ++b)
                chunkBlocks[b] = { chunkMemory[b], numChannels, chunkLength };
    }

    /** Sizes the buffer between stages for numStages, numChannels and
        maxBlockSize; nothing when it already fits. */
    void allocateBuffers()
    {
        const auto length = (std::size_t { 1 } << numStages) * maxBlockSize;
        if (workBlock.getNumChannels() == numChannels && workBlock.getNumSamples() == length)
            return;

        workBlock = numStages > 1 ? juce::dsp::AudioBlock<float> { workMemory, numChannels, length }
                                  : juce::dsp::AudioBlock<float> {};
    }

    /** Gives stage `stageIndex` its lowpass (doubled, for the inserted zeros). */
    void setUpsamplingCoefficients (std::size_t stageIndex, std::span<const float> taps)
    {
        stages[stageIndex].setCoefficients (taps, 2.0f);
    }

    /** Clears every history, the delay lines included. */
    void reset() noexcept
    {
        for (auto& stage : stages)
            stage.reset();
    }

    /** Turns n base-rate samples into 2^numStages × n samples; n must not
        exceed maxBlockSize, and the output must have room. */
    void processSamplesUp (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        detail::upsample (std::span { stages }.first (numStages), chunkBlocks, workBlock, context);
    }

    /** The delay of the first `count` stages in samples of their highest rate. */
    float getLatencyInOversampledSamples (std::uint32_t count) const noexcept
    {
        return getHalfBandChainLatency (std::span { stages }.first (count), HalfBandChainOrder::lowestRateFirst);
    }

    /** The same delay in base-rate samples (possibly fractional). */
    float getLatencyInBaseSamples (std::uint32_t count) const noexcept
    {
        return std::ldexp (getLatencyInOversampledSamples (count), -static_cast<int> (count));
    }

    /** Stage 0 runs first and doubles the base rate. */
    std::array<HalfBandStage, MaxStages> stages;
    /** The active stages, 0 … MaxStages. */
    std::uint32_t numStages = MaxStages;
    /** One or two. */
    std::uint32_t numChannels = 2;
    /** The largest input block, in base-rate samples. */
    std::uint32_t maxBlockSize = 128;

private:
    // Each stage runs its input in chunks of this many samples, so that both
    // branches' outputs fit fixed buffers.
    static constexpr std::size_t chunkLength = 128;

    std::array<juce::HeapBlock<char>, 2> chunkMemory;
    std::array<juce::dsp::AudioBlock<float>, 2> chunkBlocks;
    juce::HeapBlock<char> workMemory;
    juce::dsp::AudioBlock<float> workBlock;
};

/** The way down: stage 0 halves the highest rate. There is no prepare: the
    owner sets numChannels, maxBlockSize (in samples of the highest rate) and
    numStages, clears every stage's state, calls allocateBuffers, and gives
    down stage numStages − 1 − k the filter of up stage k. Processing never
    allocates; allocateBuffers and setDownsamplingCoefficients do. */
template <std::size_t MaxStages>
class HalfBandOversampler<MaxStages, true>
{
public:
    /** Sizes the stages' buffers for numStages, numChannels and maxBlockSize. */
    void allocateBuffers()
    {
        for (std::size_t b = 0; b < branchBlocks.size(); ++b)
            branchBlocks[b] = { branchMemory[b], numChannels, maxBlockSize };

        for (std::size_t e = 0; e < extraBlocks.size(); ++e)
            extraBlocks[e] = numStages >= e + 2
                                 ? juce::dsp::AudioBlock<float> { extraMemory[e], numChannels, maxBlockSize }
                                 : juce::dsp::AudioBlock<float> {};
    }

    /** Gives stage `stageIndex` its lowpass. */
    void setDownsamplingCoefficients (std::size_t stageIndex, std::span<const float> taps)
    {
        stages[stageIndex].setCoefficients (taps, 1.0f);
    }

    /** Clears every history, the delay lines and the carried odd samples. */
    void reset() noexcept
    {
        for (auto& stage : stages)
            stage.reset();
        for (auto& samples : previousOdd)
            samples.fill (0.0f);
    }

    /** Turns m samples at the highest rate into m / 2^numStages samples; m
        must be a multiple of 2^numStages and must not exceed maxBlockSize. */
    void processSamplesDown (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        detail::downsample (std::span { stages }.first (numStages), previousOdd, branchBlocks, extraBlocks, context);
    }

    /** The delay of the first `count` stages in samples of their highest rate. */
    float getLatencyInOversampledSamples (std::uint32_t count) const noexcept
    {
        return getHalfBandChainLatency (std::span { stages }.first (count), HalfBandChainOrder::highestRateFirst);
    }

    /** The same delay in samples of the rate after the last of them. */
    float getLatencyInBaseSamples (std::uint32_t count) const noexcept
    {
        return std::ldexp (getLatencyInOversampledSamples (count), -static_cast<int> (count));
    }

    /** Stage 0 runs first and halves the highest rate. */
    std::array<HalfBandStage, MaxStages> stages;
    /** The active stages, 0 … MaxStages. */
    std::uint32_t numStages = MaxStages;
    /** One or two. */
    std::uint32_t numChannels = 2;
    /** The largest input block, in samples of the highest rate. */
    std::uint32_t maxBlockSize = 128;

private:
    // Per stage and channel: the last input sample of the block before, the
    // first odd sample of the next block's odd branch.
    std::array<std::array<float, 2>, MaxStages> previousOdd {};
    std::array<juce::HeapBlock<char>, 2> branchMemory;
    std::array<juce::dsp::AudioBlock<float>, 2> branchBlocks;
    std::array<juce::HeapBlock<char>, 2> extraMemory;
    std::array<juce::dsp::AudioBlock<float>, 2> extraBlocks;
};

/** Raises the rate by 2^numStages. */
template <std::size_t MaxStages>
using HalfBandUpsampler = HalfBandOversampler<MaxStages, false>;

/** Lowers the rate by 2^numStages. */
template <std::size_t MaxStages>
using HalfBandDownsampler = HalfBandOversampler<MaxStages, true>;
} // namespace tolvin::dsp
