/*
 * Sizes a graph that runs at its own fixed rate and supplies the converters that carry audio in
 * and out of it. The policy's prepare works out the inner sizes, and the converters refer to its
 * sinc table, so it must outlive them. For each block the first input converter predicts the inner
 * length from its phase, and the output converters return to the outer length. Once the inner
 * latency is known, updateLatency spreads the remaining fraction over the outputs. With equal
 * rates, blocks are copied and no conversion latency arises.
 */
#include "engine/fixed_sample_rate_policy.h"

#include "dsp/blocks/input_rate_converter.h"
#include "dsp/blocks/output_rate_converter.h"
#include "dsp/blocks/resampled_length.h"

#include <cmath>

namespace tolvin
{
namespace
{
    using Setup = ResampledAudioGraph::Setup;

    // Exact equality is enough, as whole rates such as 48000 survive single precision unchanged.
    bool isSameRate (const Setup& setup) noexcept
    {
        return setup.innerRate == setup.outerRate;
    }

    std::uint32_t toWholeHertz (double rate) noexcept
    {
        // Drops the fraction: 22050.5 becomes 22050.
        return static_cast<std::uint32_t> (rate);
    }

    /** The outer signal to the fixed rate. */
    class FixedRateInputConverter final : public ResampledAudioGraph::InputConverter
    {
    public:
        explicit FixedRateInputConverter (const dsp::SincTable& table) : sincTable (table) {}

        void prepare (const Setup& setup, std::size_t numChannels) override
        {
            sameRate = isSameRate (setup);
            converter.numTaps = FixedSampleRatePolicy::numTaps;
            converter.fractionalDelay = 0.0f;
            converter.extraDelay = 0;
            // Cleared before the early return, so that changing to equal rates leaves no latency
            // from an earlier preparation.
            latency = 0.0;
            if (sameRate)
                return;

            converter.outputRate = toWholeHertz (setup.innerRate);
            converter.prepare ({ setup.outerRate, static_cast<std::uint32_t> (setup.outerMaxBlockSize),
                                 static_cast<std::uint32_t> (numChannels) });
            // The taps span outer samples, so the ratio turns them into inner ones: from 48000 to
            // 96000 the figure doubles.
            latency = FixedSampleRatePolicy::numTaps * setup.innerRate / setup.outerRate;
        }

        void reset() noexcept override
        {
            if (! sameRate)
                converter.reset();
        }

        std::int32_t getInnerLength (std::int32_t outerLength) const noexcept override
        {
            if (sameRate)
                return outerLength;

            // What the converter will write for this block: ceil ((n × O − p) / I),
            // in 64 bits since a long block times a high rate passes 2^32.
            const std::uint64_t in = converter.inputRate, phase = converter.phase;
            // For 100 samples from 48000 to 44100 at phase 0, 4410000 / 48000 = 91.875, so 92
            // samples are written.
            const auto due = static_cast<std::uint64_t> (outerLength) * converter.outputRate;
            // No inner sample falls into this block: one sample from 96000 to 48000 at phase 48000
            // is due 48000, giving 0. The test also keeps the unsigned sum below from wrapping at
            // a large phase.
            if (due <= phase)
                return 0;
            return static_cast<std::int32_t> ((in - phase + due - 1) / in);
        }

        void process (juce::dsp::AudioBlock<const float> outer, juce::dsp::AudioBlock<float> inner) noexcept override
        {
            // A plain copy fits because getInnerLength gave the outer length unchanged.
            if (sameRate)
                inner.copyFrom (outer);
            else
                converter.process ({ outer, inner }, sincTable);
        }

        double getLatency() const noexcept override { return latency; }

    private:
        const dsp::SincTable& sincTable;
        dsp::InputRateConverter converter;
        // Starts true, so the converter is not touched before prepare has set it up.
        bool sameRate = true;
        // Fixed-rate samples.
        double latency = 0.0;
    };

    /** An inner signal back to the outer rate, delivering exactly each outer block. */
    class FixedRateOutputConverter final : public ResampledAudioGraph::OutputConverter
    {
    public:
        explicit FixedRateOutputConverter (const dsp::SincTable& table) : sincTable (table) {}

        void prepare (const Setup& setup, std::size_t numChannels) override
        {
            sameRate = isSameRate (setup);
            if (sameRate)
                return;

            // The fields come first, because the allocation and filter calls below take no
            // arguments and depend on what is set here. This converter's input is the inner
            // signal, hence the inner block size.
            converter.inputRate = toWholeHertz (setup.innerRate);
            converter.outputRate = toWholeHertz (setup.outerRate);
            converter.blockSize = static_cast<std::uint32_t> (setup.innerMaxBlockSize);
            converter.numTaps = FixedSampleRatePolicy::numTaps;
            converter.setNumChannels (static_cast<std::uint32_t> (numChannels));
            converter.allocateBuffers();
            converter.updateAntiAliasingFilter();
            converter.reset();
        }

        void reset() noexcept override
        {
            if (! sameRate)
                converter.reset();
        }

        void process (juce::dsp::AudioBlock<const float> inner, juce::dsp::AudioBlock<float> outer) noexcept override
        {
            if (! sameRate)
                converter.process ({ inner, outer }, sincTable);
            else if (inner.getNumSamples() == outer.getNumSamples())
                outer.copyFrom (inner);
            else
                outer.clear(); // the inner graph rested: no input stream gave a block length
        }

        // Counted in inner samples, which are this converter's input, so no ratio is needed.
        double getLatency() const noexcept override { return sameRate ? 0.0 : FixedSampleRatePolicy::numTaps; }

        void setExtraDelay (double innerSamples) override
        {
            if (sameRate)
                return;

            // Splits the delay into whole and fractional samples: 2.75 becomes 2 and 0.75. It must
            // not be negative, as the whole part is unsigned.
            converter.extraDelay = static_cast<std::uint32_t> (innerSamples);
            converter.fractionalDelay = static_cast<float> (innerSamples - converter.extraDelay);
            // The history has to fit the new whole delay before the converter starts over.
            converter.resizeHistory();
            converter.reset();
        }

    private:
        const dsp::SincTable& sincTable;
        dsp::OutputRateConverter converter;
        bool sameRate = true;
    };
} // namespace

FixedSampleRatePolicy::FixedSampleRatePolicy()
{
    // The table depends on the number of taps alone, so one serves every converter and any rate.
    dsp::RateConverter::buildSincTable (sincTable, numTaps);
}

ResampledAudioGraph::Setup FixedSampleRatePolicy::prepare (double outerRate, int outerMaxBlockSize,
                                                           int outerInputLatency)
{
    // Inner samples per outer sample: 96000 inside 48000 gives 2.
    const auto ratio = fixedRate / outerRate;
    setup.outerRate = outerRate;
    setup.innerRate = fixedRate;
    setup.outerMaxBlockSize = outerMaxBlockSize;
    setup.innerMaxBlockSize =
        static_cast<int> (dsp::getResampledLength (static_cast<std::uint64_t> (outerMaxBlockSize), ratio));
    setup.outerInputLatency = outerInputLatency;
    // Rounded to the nearest inner sample: 100 outer samples at a ratio of 0.91875 are 91.875, so
    // 92.
    setup.innerInputLatency = static_cast<int> (std::round (outerInputLatency * ratio));
    return setup;
}

std::unique_ptr<ResampledAudioGraph::InputConverter> FixedSampleRatePolicy::makeInputConverter()
{
    return std::make_unique<FixedRateInputConverter> (sincTable);
}

std::unique_ptr<ResampledAudioGraph::OutputConverter> FixedSampleRatePolicy::makeOutputConverter()
{
    return std::make_unique<FixedRateOutputConverter> (sincTable);
}

float FixedSampleRatePolicy::updateLatency (std::int32_t innerLatency, const ResampledAudioGraph::InputConverter*,
                                            std::span<ResampledAudioGraph::OutputConverter* const> outputs)
{
    // Inner and outer samples are the same length here, so the inner latency is already the
    // answer.
    if (isSameRate (setup))
        return static_cast<float> (innerLatency);

    // The next whole outer sample after both conversions and the inner graph;
    // every output converter delays by the rest.
    const auto alignment = dsp::RateConverter::computeLatency (setup.outerRate, setup.innerRate, numTaps,
                                                               static_cast<std::uint32_t> (innerLatency));
    // Every output gets the same remainder, which keeps them aligned with each other. The
    // converters must be prepared by now, since setExtraDelay depends on sameRate.
    for (auto* output : outputs)
        output->setExtraDelay (alignment.fractionalDelay);
    return static_cast<float> (alignment.latency);
}

// Ask before the input converter processes the block, because the answer depends on its phase at
// the start of the block.
std::int32_t
FixedSampleRatePolicy::getInnerBlockLength (std::int32_t outerLength,
                                            const ResampledAudioGraph::InputConverter* firstInput) const noexcept
{
    // Without an input stream no block length is known: the inner graph rests
    // and the outputs give silence.
    return firstInput != nullptr ? firstInput->getInnerLength (outerLength) : 0;
}
} // namespace tolvin
