#include "dsp/blocks/half_band_oversampler.h"

namespace tolvin::dsp
{
namespace
{
    using Block = juce::dsp::AudioBlock<float>;
    using ConstBlock = juce::dsp::AudioBlock<const float>;

    constexpr std::size_t upChunkLength = 128;

    // Doubles the rate of `input` into `output`: branch 0 gives the even
    // output samples and branch 1 the odd ones, chunk by chunk.
    void upsampleStage (HalfBandStage& stage, const std::array<Block, 2>& chunkBlocks, const ConstBlock& input,
                        const Block& output) noexcept
    {
        const auto numChannels = output.getNumChannels();
        const auto length = input.getNumSamples();

        for (std::size_t offset = 0; offset < length; offset += upChunkLength)
        {
            const auto chunkLength = std::min (upChunkLength, length - offset);
            const auto chunkIn = input.getSubBlock (offset, chunkLength);

            for (std::size_t b = 0; b < chunkBlocks.size(); ++b)
            {
                auto chunkOut = chunkBlocks[b].getSubsetChannelBlock (0, numChannels).getSubBlock (0, chunkLength);
                stage.branches[b].processUp ({ chunkIn, chunkOut });
            }

            for (std::size_t c = 0; c < numChannels; ++c)
            {
                const auto* even = chunkBlocks[0].getChannelPointer (c);
                const auto* odd = chunkBlocks[1].getChannelPointer (c);
                auto* out = output.getChannelPointer (c) + 2 * offset;
                for (std::size_t k = 0; k < chunkLength; ++k)
                {
                    out[2 * k] = even[k];
                    out[2 * k + 1] = odd[k];
                }
            }
        }
    }

    // Halves the rate of `input` into `output`: the even samples run through
    // branch 0 and the odd ones, each one step late, through branch 1; the
    // last sample waits in `previousOdd` for the next block.
    void downsampleStage (HalfBandStage& stage, std::array<float, 2>& previousOdd, const std::array<Block, 2>& split,
                          const ConstBlock& input, const Block& output) noexcept
    {
        const auto numChannels = output.getNumChannels();
        const auto numPairs = input.getNumSamples() / 2;
        if (numPairs == 0)
            return;

        auto even = split[0].getSubsetChannelBlock (0, numChannels).getSubBlock (0, numPairs);
        auto odd = split[1].getSubsetChannelBlock (0, numChannels).getSubBlock (0, numPairs);

        if (numPairs > 1)
            deinterleavePairs (input.getSubsetChannelBlock (0, numChannels).getSubBlock (0, 2 * numPairs - 2),
                               even.getSubBlock (0, numPairs - 1), odd.getSubBlock (1));

        for (std::size_t c = 0; c < numChannels; ++c)
        {
            const auto* in = input.getChannelPointer (c);
            even.getChannelPointer (c)[numPairs - 1] = in[2 * numPairs - 2];
            odd.getChannelPointer (c)[0] = previousOdd[c];
            previousOdd[c] = in[2 * numPairs - 1];
        }

        stage.branches[0].processDown ({ even });
        stage.branches[1].processDown ({ odd });

        output.replaceWithSumOf (even, odd);
    }

    // Runs the stages one after the other from the context's input to its
    // output (a copy without stages): stage s writes into the block that
    // targetOf (s) names, the last one the output, as many samples as
    // lengthOf (its input length, that block) gives.
    template <typename TargetOf, typename LengthOf, typename RunStage>
    void runChain (std::size_t numStages, const juce::dsp::ProcessContextNonReplacing<float>& context,
                   TargetOf targetOf, LengthOf lengthOf, RunStage runStage) noexcept
    {
        const auto& output = context.getOutputBlock();
        if (numStages == 0)
        {
            output.copyFrom (context.getInputBlock());
            return;
        }

        const auto numChannels = output.getNumChannels();
        auto stageInput = context.getInputBlock();
        for (std::size_t s = 0; s < numStages; ++s)
        {
            const auto& target = targetOf (s);
            const auto stageOutput = target.getSubsetChannelBlock (0, numChannels)
                                         .getSubBlock (0, lengthOf (stageInput.getNumSamples(), target));
            runStage (s, stageInput, stageOutput);
            stageInput = stageOutput;
        }
    }
} // namespace

void deinterleavePairs (const ConstBlock& source, const Block& even, const Block& odd) noexcept
{
    const auto numPairs = even.getNumSamples();
    for (std::size_t c = 0; c < source.getNumChannels(); ++c)
    {
        const auto* in = source.getChannelPointer (c);
        auto* evenOut = even.getChannelPointer (c);
        auto* oddOut = odd.getChannelPointer (c);
        for (std::size_t k = 0; k < numPairs; ++k)
        {
            evenOut[k] = in[2 * k];
            oddOut[k] = in[2 * k + 1];
        }
    }
}

namespace detail
{
    void upsample (std::span<HalfBandStage> stages, const std::array<Block, 2>& chunkBlocks, const Block& workBlock,
                   const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        // The stages alternate between the output and the work buffer so
        // that the last one writes the output.
        runChain (
            stages.size(), context,
            [&] (std::size_t s) -> const Block&
            { return (stages.size() - 1 - s) % 2 == 0 ? context.getOutputBlock() : workBlock; },
            [] (std::size_t inputLength, const Block&) { return 2 * inputLength; },
            [&] (std::size_t s, const ConstBlock& input, const Block& output)
            { upsampleStage (stages[s], chunkBlocks, input, output); });
    }

    void downsample (std::span<HalfBandStage> stages, std::span<std::array<float, 2>> previousOdd,
                     const std::array<Block, 2>& branchBlocks, const std::array<Block, 2>& extraBlocks,
                     const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
    {
        // Between stages the signal alternates between the two extra buffers.
        runChain (
            stages.size(), context,
            [&] (std::size_t s) -> const Block&
            { return s + 1 == stages.size() ? context.getOutputBlock() : extraBlocks[s % 2]; },
            [] (std::size_t inputLength, const Block& target)
            { return std::min (target.getNumSamples(), inputLength / 2); },
            [&] (std::size_t s, const ConstBlock& input, const Block& output)
            { downsampleStage (stages[s], previousOdd[s], branchBlocks, input, output); });
    }
} // namespace detail
} // namespace tolvin::dsp
