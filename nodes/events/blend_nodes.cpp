/*
 * Crossfades two audio inputs, weighting them by the gains of a law given as template parameter.
 * Each block aims the blend ramp at the value of the block's end, then renders in two parts:
 * sample by sample while the ramp moves, and with one fixed pair of gains after it. The ramp needs
 * its length from prepare and its starting value from initialise before the first block.
 */
#include "nodes/events/blend_nodes.h"

#include "nodes/events/ramp_length.h"

#include <array>

namespace tolvin
{
namespace
{
    /** The input's channel that feeds output channel c: c modulo its channel count. */
    const float* wrappedChannel (const AudioInput& input, std::size_t c) noexcept
    {
        return input.getReadPointer (c % input.getNumChannels());
    }
} // namespace

template <typename Law>
Blend<Law>::Blend (const DataTree& tree) : blend (ids::blend, 0.0, 1.0, tree, 0.5)
{
    addPorts (audioInA, audioInB, blend, audioOut);
}

template <typename Law>
void Blend<Law>::prepare (double sampleRate, int)
{
    blendRamp.setRampLength (rampLengthInSamples (rampSeconds, sampleRate));
}

template <typename Law>
void Blend<Law>::initialise()
{
    blendRamp.setCurrentAndTargetValue (blend.getValueAtBlockStart());
}

template <typename Law>
void Blend<Law>::mix (std::size_t start, std::size_t count, const float* blends) noexcept
{
    for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
    {
        const auto* a = wrappedChannel (audioInA, c) + start;
        const auto* b = wrappedChannel (audioInB, c) + start;
        auto* out = audioOut.getWritePointer (c) + start;
        // The law is evaluated for each sample because the blend moves. At 0.5 the equal-power law
        // gives both inputs about 0.704, the linear one 0.5.
        for (std::size_t i = 0; i < count; ++i)
            out[i] = Law::gainB (blends[i]) * b[i] + Law::gainA (blends[i]) * a[i];
    }
}

template <typename Law>
void Blend<Law>::mix (std::size_t start, std::size_t count, float value) noexcept
{
    // A settled blend needs the law only once per call, which keeps its polynomial out of the
    // sample loop.
    const auto gainA = Law::gainA (value), gainB = Law::gainB (value);
    for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
    {
        const auto* a = wrappedChannel (audioInA, c) + start;
        const auto* b = wrappedChannel (audioInB, c) + start;
        auto* out = audioOut.getWritePointer (c) + start;
        for (std::size_t i = 0; i < count; ++i)
            out[i] = gainB * b[i] + gainA * a[i];
    }
}

template <typename Law>
void Blend<Law>::process (const BlockContext& context)
{
    // An empty block has no end to take parameters at, and nothing to write.
    if (context.numSamples == 0)
        return;

    const auto value = blend.getValueAtBlockEnd();
    blendRamp.setTargetValue (value);

    // Silence is certain only at rest on an end of the range: at 0.3, or on the way to 0, the
    // other input is still heard.
    if (! blendRamp.isRamping() && ((value == 0.0f && audioInA.isSilent()) || (value == 1.0f && audioInB.isSilent())))
    {
        audioOut.setSilent();
        return;
    }

    // The ramp a chunk at a time, then the settled rest at one pair of gains.
    constexpr std::size_t chunkLength = 128;
    std::array<float, chunkLength> blends;
    const auto length = audioOut.getNumSamples();
    std::size_t i = 0;
    // With 220 ramp steps left in a block of 512, the loop mixes 128 and then 92 samples, and the
    // call after it mixes the other 292.
    while (i < length && blendRamp.isRamping())
    {
        const auto ramped = blendRamp.fillRamp (blends.data(), std::min (chunkLength, length - i));
        mix (i, ramped, blends.data());
        i += ramped;
    }
    if (i < length)
        mix (i, length - i, blendRamp.getTargetValue());
}

template class Blend<EqualPowerLaw>;
template class Blend<LinearLaw>;
} // namespace tolvin
