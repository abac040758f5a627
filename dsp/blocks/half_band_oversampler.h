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

    /** What both directions share: the stages, the settings that owners
        write directly, and the latency. `order` tells which end of the chain
        stage 0 is. */
    template <std::size_t MaxStages, HalfBandChainOrder order>
    struct HalfBandStages
    {
        /** The delay of the first `count` stages in samples of their highest rate. */
        float getLatencyInOversampledSamples (std::uint32_t count) const noexcept
        {
            return getHalfBandChainLatency (std::span { stages }.first (count), order);
        }

        /** The same delay in samples of their lowest rate (possibly fractional). */
        float getLatencyInBaseSamples (std::uint32_t count) const noexcept
        {
            return std::ldexp (getLatencyInOversampledSamples (count), -static_cast<int> (count));
        }

        /** Clears every history, the delay lines included. */
        void reset() noexcept
        {
            for (auto& stage : stages)
                stage.reset();
        }

        /** Stage 0 runs first. */
        std::array<HalfBandStage, MaxStages> stages;
        /** The active stages, 0 … MaxStages. */
        std::uint32_t numStages = MaxStages;
        /** One or two. */
        std::uint32_t numChannels = 2;
        /** The largest input block: base-rate samples on the way up, samples
            of the highest rate on the way down. */
        std::uint32_t maxBlockSize = 128;
    };
} // namespace detail

/** Raises (ExtraBuffers false) or lowers (ExtraBuffers true, see the
    specialisation below) the sample rate by 2^numStages through up to
    MaxStages half-band stages, for one or two channels.

    The way up: stage 0 doubles the base rate. The owner sets numStages (then
    calls allocateBuffers), prepares, and hands each active stage its filter
    through setUpsamplingCoefficients. Processing never allocates; prepare,
    allocateBuffers and setUpsamplingCoefficients do. */
template <std::size_t MaxStages, bool ExtraBuffers = false>
class HalfBandOversampler : public detail::HalfBandStages<MaxStages, HalfBandChainOrder::lowestRateFirst>
{
public:
    /** Takes the channel count and the largest base-rate block, clears every
        stage's history and sizes the buffers. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        this->numChannels = spec.numChannels;
        this->maxBlockSize = spec.maximumBlockSize;
        for (auto& stage : this->stages)
            stage.clearState();

        allocateBuffers();

        if (chunkBlocks[0].getNumChannels() != this->numChannels)
            for (std::size_t b = 0; b < chunkBlocks.size(); ++b)
                chunkBlocks[b] = { chunkMemory[b], this->numChannels, chunkLength };
    }

    /** Sizes the buffer between stages for numStages, numChannels and
        maxBlockSize; nothing when it already fits. */
    void allocateBuffers()
    {
        const auto numChannels = this->numChannels;
        const auto length = (std::size_t { 1 } << this->numStages) * this->maxBlockSize;
        if (workBlock.getNumChannels() == numChannels && workBlock.getNumSamples() == length)
            return;

        workBlock = this->numStages > 1 ? juce::dsp::AudioBlock<float> { workMemory, numChannels, length }
                                        : juce::dsp::AudioBlock<float> {};
    }

    /** Gives stage `stageIndex` its lowpass (doubled, for the inserted zeros). */
    void setUpsamplingCoefficients (std::size_t stageIndex, std::span<const float> taps)
    {
        this->stages[stageIndex].setCoefficients (taps, 2.0f);
    }

    /** Turns n base-rate samples into 2^numStages × n samples; n must not
        exceed maxBlockSize, and the output must have room. */
    void processSamplesUp (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        detail::upsample (std::span { this->stages }.first (this->numStages), chunkBlocks, workBlock, context);
    }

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
    : public detail::HalfBandStages<MaxStages, HalfBandChainOrder::highestRateFirst>
{
public:
    /** Sizes the stages' buffers for numStages, numChannels and maxBlockSize. */
    void allocateBuffers()
    {
        const auto numChannels = this->numChannels;
        const auto length = this->maxBlockSize;
        for (std::size_t b = 0; b < branchBlocks.size(); ++b)
            branchBlocks[b] = { branchMemory[b], numChannels, length };

        for (std::size_t e = 0; e < extraBlocks.size(); ++e)
            extraBlocks[e] = this->numStages >= e + 2
                                 ? juce::dsp::AudioBlock<float> { extraMemory[e], numChannels, length }
                                 : juce::dsp::AudioBlock<float> {};
    }

    /** Gives stage `stageIndex` its lowpass. */
    void setDownsamplingCoefficients (std::size_t stageIndex, std::span<const float> taps)
    {
        this->stages[stageIndex].setCoefficients (taps, 1.0f);
    }

    /** Clears every history, the delay lines and the carried odd samples. */
    void reset() noexcept
    {
        Base::reset();
        for (auto& samples : previousOdd)
            samples.fill (0.0f);
    }

    /** Turns m samples at the highest rate into m / 2^numStages samples; m
        must be a multiple of 2^numStages and must not exceed maxBlockSize. */
    void processSamplesDown (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        detail::downsample (std::span { this->stages }.first (this->numStages), previousOdd, branchBlocks, extraBlocks,
                            context);
    }

private:
    using Base = detail::HalfBandStages<MaxStages, HalfBandChainOrder::highestRateFirst>;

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
