/*
 * Turns a stage count into the rates, block sizes, converters and latency of an inner graph
 * running at 2^numStages times the outer rate. prepare latches the count, and the converters hold
 * a reference to that latched value, so they must be prepared after it and must not outlive the
 * policy. updateLatency adds up the group delays and gives the output converters the delay that
 * makes the node's latency whole. For a block, the input converter doubles the rate stage by
 * stage, and the output converter delays the result before halving it back.
 */
#include "engine/oversampler_policy.h"

#include "dsp/blocks/half_band_filter_design.h"
#include "dsp/blocks/half_band_oversampler.h"
#include "dsp/blocks/multi_channel_delay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvin
{
namespace
{
    using Setup = ResampledAudioGraph::Setup;

    // Every stage passes up to this frequency (less where 0.45 of the stage's
    // half rate is lower) and stops this far down.
    constexpr float passBandHz = 17000.0f;
    constexpr float stopBandDb = -100.0f;

    /** The low-pass of stage s (doubling from baseRate × 2^s). */
    std::vector<float> designStage (std::uint32_t s, double baseRate)
    {
        return dsp::designHalfBandFilter (static_cast<int> (s), baseRate, passBandHz, stopBandDb);
    }

    /** The way up: stage 0 doubles the outer rate. */
    class HalfBandInputConverter final : public ResampledAudioGraph::InputConverter
    {
    public:
        // Keeps a reference rather than a copy, so a converter made once follows the count of
        // later preparations.
        explicit HalfBandInputConverter (const std::uint32_t& preparedStages) : numStages (preparedStages) {}

        void prepare (const Setup& setup, std::size_t numChannels) override
        {
            // The specification passed below carries no stage count, so the upsampler gets it
            // separately and first.
            upsampler.numStages = numStages;
            upsampler.prepare ({ setup.outerRate, static_cast<std::uint32_t> (setup.outerMaxBlockSize),
                                 static_cast<std::uint32_t> (numChannels) });
            // With an outer rate of 48000 and 2 stages, stage 0 goes from 48000 to 96000 and stage
            // 1 from 96000 to 192000.
            for (std::uint32_t s = 0; s < numStages; ++s)
                upsampler.setUpsamplingCoefficients (s, designStage (s, setup.outerRate));
        }

        void reset() noexcept override { upsampler.reset(); }

        std::int32_t getInnerLength (std::int32_t outerLength) const noexcept override
        {
            // Must agree with OversamplerPolicy::getInnerBlockLength: 100 outer samples at 3
            // stages are 800 inner ones.
            return outerLength << numStages;
        }

        void process (juce::dsp::AudioBlock<const float> outer, juce::dsp::AudioBlock<float> inner) noexcept override
        {
            upsampler.processSamplesUp ({ outer, inner });
        }

        double getLatency() const noexcept override { return upsampler.getLatencyInOversampledSamples (numStages); }

    private:
        const std::uint32_t& numStages;
        dsp::HalfBandUpsampler<OversamplerPolicy::maxStages> upsampler;
    };

    /** The way down: stage 0 halves the highest rate, with the filter of the
        last up stage; a delay in front makes the node's latency whole. */
    class HalfBandOutputConverter final : public ResampledAudioGraph::OutputConverter
    {
    public:
        explicit HalfBandOutputConverter (const std::uint32_t& preparedStages) : numStages (preparedStages) {}

        void prepare (const Setup& setup, std::size_t numChannels) override
        {
            downsampler.numChannels = static_cast<std::uint32_t> (numChannels);
            // The way down starts from samples at the highest rate, hence the inner block size
            // here.
            downsampler.maxBlockSize = static_cast<std::uint32_t> (setup.innerMaxBlockSize);
            downsampler.numStages = numStages;
            downsampler.reset();
            downsampler.allocateBuffers();

            // Gets back the outer rate, for example 192000 / 4 = 48000 with 2 stages, so both
            // directions design their filters from the same base.
            const auto baseRate = setup.innerRate / static_cast<double> (1u << numStages);
            // The index runs backwards: with 3 stages, the filter for s = 0, the lowest rate, goes
            // to down stage 2, which runs last, and the one for s = 2 to down stage 0.
            for (std::uint32_t s = 0; s < numStages; ++s)
                downsampler.setDownsamplingCoefficients (numStages - 1 - s, designStage (s, baseRate));

            // Sized for the largest inner block here, so that process can delay a copy without
            // allocating.
            scratch.setSize (static_cast<int> (numChannels), setup.innerMaxBlockSize);
        }

        void reset() noexcept override
        {
            downsampler.reset();
            for (auto& line : extraDelay.channels)
                line.clear();
        }

        void process (juce::dsp::AudioBlock<const float> inner, juce::dsp::AudioBlock<float> outer) noexcept override
        {
            // An empty first line means there is nothing to delay, so the block goes down directly
            // and the copy is saved.
            if (extraDelay.channels[0].buffer.empty())
            {
                downsampler.processSamplesDown ({ inner, outer });
                return;
            }

            // The inner block is read-only, so the delay works in place on a copy, cut to this
            // block's channels and length; both must stay within the sizes given to prepare.
            auto delayed = juce::dsp::AudioBlock<float> (scratch)
                               .getSubsetChannelBlock (0, inner.getNumChannels())
                               .getSubBlock (0, inner.getNumSamples());
            delayed.copyFrom (inner);
            extraDelay.process (juce::dsp::ProcessContextReplacing<float> (delayed));
            downsampler.processSamplesDown ({ delayed, outer });
        }

        double getLatency() const noexcept override { return downsampler.getLatencyInOversampledSamples (numStages); }

        void setExtraDelay (double innerSamples) override
        {
            // updateLatency passes a whole, non-negative count of samples at the highest rate, so
            // the cast drops no fraction.
            extraDelay.setMaximumDelay (static_cast<std::size_t> (innerSamples));
        }

    private:
        const std::uint32_t& numStages;
        dsp::HalfBandDownsampler<OversamplerPolicy::maxStages> downsampler;
        juce::AudioBuffer<float> scratch;
        dsp::MultiChannelDelay extraDelay;
    };
} // namespace

ResampledAudioGraph::Setup OversamplerPolicy::prepare (double outerRate, int outerMaxBlockSize, int outerInputLatency)
{
    // From here on the converters and the length and latency calculations use this count; a later
    // setNumStages has no effect on them until the next call.
    preparedStages = numStages;
    const auto factor = std::int64_t { 1 } << preparedStages;
    // Saturated rather than wrapped: the caller refuses a block past its limit.
    const auto times = [factor] (int value)
    { return static_cast<int> (std::min<std::int64_t> (value * factor, std::numeric_limits<int>::max())); };
    // Each outer value is followed by its inner counterpart: 48000 and 512 with 2 stages give
    // 192000 and 2048.
    return { outerRate,         outerRate * static_cast<double> (factor),
             outerMaxBlockSize, times (outerMaxBlockSize),
             outerInputLatency, times (outerInputLatency) };
}

std::unique_ptr<ResampledAudioGraph::InputConverter> OversamplerPolicy::makeInputConverter()
{
    return std::make_unique<HalfBandInputConverter> (preparedStages);
}

std::unique_ptr<ResampledAudioGraph::OutputConverter> OversamplerPolicy::makeOutputConverter()
{
    return std::make_unique<HalfBandOutputConverter> (preparedStages);
}

// Example with 2 stages, so a factor of 4: an up latency of 10, an inner one of 2 and a down one
// of 10 give x = 2.5 + 0.5 + 2.5 = 5.5. The missing half sample is extra = 0.5 * 4 = 2 inner
// samples, and the result is 6.
float OversamplerPolicy::updateLatency (std::int32_t innerLatency,
                                        const ResampledAudioGraph::InputConverter* firstInput,
                                        std::span<ResampledAudioGraph::OutputConverter* const> outputs)
{
    // In outer samples, in float: each chain's group delay, the inner graph's,
    // and the delay at the highest rate that rounds their sum up.
    const auto factor = static_cast<float> (1u << preparedStages);
    // The first converter of each direction stands for the others, as they share the stage count;
    // a graph without inputs or outputs adds 0 for that side.
    const auto up = firstInput != nullptr ? static_cast<float> (firstInput->getLatency()) / factor : 0.0f;
    const auto down = outputs.empty() ? 0.0f : static_cast<float> (outputs.front()->getLatency()) / factor;
    const auto inner = static_cast<float> (innerLatency) / factor;
    const auto x = inner + up + down;
    const auto extra = static_cast<int> ((std::ceil (x) - x) * factor);

    // The same delay goes to each output, which keeps them aligned with one another.
    for (auto* output : outputs)
        output->setExtraDelay (extra);
    return up + inner + (down + static_cast<float> (extra) / factor);
}

std::int32_t OversamplerPolicy::getInnerBlockLength (std::int32_t outerLength,
                                                     const ResampledAudioGraph::InputConverter*) const noexcept
{
    return outerLength << preparedStages;
}
} // namespace tolvin
