/*
 * Does arithmetic on audio streams: an offset, a gain, sums of two to five inputs, a product, a
 * two-way switch and a limiter. Each constructor registers the ports, and process then writes one
 * block of output from them. Offset and Gain smooth their parameter with a linear ramp: prepare
 * sets its length, initialise puts it on the current value, and process aims it at the value of
 * the block's end. All but the limiter can flag the output as silent instead of writing zeros.
 */
#include "nodes/events/arithmetic_nodes.h"

#include "dsp/blocks/gain_ramp.h"
#include "nodes/events/ramp_length.h"

#include <algorithm>
#include <utility>

namespace tolvin
{
namespace
{
    /** The inputs of a sum, named "audioInA" on. */
    template <std::size_t... I>
    std::array<AudioInput, sizeof...(I)> makeSumInputs (std::index_sequence<I...>)
    {
        // The index pack picks the first names of this table, so a sum of three gets audioInA,
        // audioInB and audioInC. A larger sum than five would need more entries here.
        const juce::Identifier* names[] = { &ids::audioInA, &ids::audioInB, &ids::audioInC, &ids::audioInD,
                                            &ids::audioInE };
        return { AudioInput { *names[I] }... };
    }
} // namespace

Offset::Offset (const DataTree& tree) : offset (ids::offset, -offsetLimit, offsetLimit, tree, 0.0)
{
    addPorts (audioIn, offset, audioOut);
}

void Offset::prepare (double sampleRate, int)
{
    offsetRamp.setRampLength (rampLengthInSamples (rampSeconds, sampleRate));
}

void Offset::initialise()
{
    // Jumps instead of ramping, so that the first block starts on the parameter's value and does
    // not glide there from an older one.
    offsetRamp.setCurrentAndTargetValue (offset.getValueAtBlockStart());
}

bool Offset::isAtRestOnZero() const noexcept
{
    // Both tests are needed: a ramp from 3 down to 0 already has the target 0 while its values are
    // still above it, and dropping it then would cause a step.
    return ! offsetRamp.isRamping() && offsetRamp.getTargetValue() == 0.0f;
}

void Offset::process (const BlockContext&)
{
    // Set before the rest test, so that an offset leaving 0 is already heard in this block.
    offsetRamp.setTargetValue (offset.getValueAtBlockEnd());

    if (audioIn.isSilent())
    {
        if (isAtRestOnZero())
            audioOut.setSilent();
        else
            offsetRamp.fill (audioOut.getWriteBlock());
        return;
    }

    if (isAtRestOnZero())
    {
        audioOut.copyFrom (audioIn);
        return;
    }

    // The ramp overwrites the output and the input is added to it; in the reverse order the fill
    // would erase the input. An offset of 0.5 and a sample of 0.2 give 0.7.
    offsetRamp.fill (audioOut.getWriteBlock());
    audioOut.addFrom (audioIn);
}

Gain::Gain (const DataTree& tree) : gain (ids::gain, -gainLimit, gainLimit, tree, 0.0)
{
    addPorts (audioIn, gain, audioOut);
}

void Gain::prepare (double sampleRate, int)
{
    gainRamp.setRampLength (rampLengthInSamples (rampSeconds, sampleRate));
}

void Gain::initialise()
{
    gainRamp.setCurrentAndTargetValue (gain.getValueAtBlockStart());
}

void Gain::process (const BlockContext& context)
{
    // An empty block has no end to take parameters at, and nothing to write.
    if (context.numSamples == 0)
        return;

    gainRamp.setTargetValue (gain.getValueAtBlockEnd());

    // Silence leaves the ramp where it stands, to go on in the next block that has a signal.
    if (audioIn.isSilent() || (! gainRamp.isRamping() && gainRamp.getTargetValue() == 0.0f))
    {
        // Also reached with a signal present once the gain has settled on 0. A fade towards 0 is
        // still ramping and is rendered to its end first.
        audioOut.setSilent();
        return;
    }

    auto out = audioOut.getWriteBlock();
    dsp::applyGainRamp (gainRamp, { audioIn.getReadBlock(), out });
}

template <std::size_t N>
Sum<N>::Sum (const DataTree&) : inputs (makeSumInputs (std::make_index_sequence<N>()))
{
    for (auto& input : inputs)
        addPort (input);
    addPort (audioOut);
}

template <std::size_t N>
void Sum<N>::process (const BlockContext&)
{
    if (N == 2 && inputs[0].isSilent() && inputs[1].isSilent())
    {
        audioOut.setSilent();
        return;
    }

    // The first connected input replaces whatever the output buffer held and later ones are added,
    // so no clearing pass is needed. With only B and D connected, B is copied and D added.
    bool written = false;
    for (auto& input : inputs)
    {
        if (! input.hasConnection())
            continue;
        if (written)
            audioOut.addFrom (input);
        else
            audioOut.copyFrom (input);
        written = true;
    }

    if (! written)
        audioOut.setSilent();
}

// The member bodies are in this file and the header declares these sizes extern, so each must be
// instantiated here for its users to link.
template class Sum<2>;
template class Sum<3>;
template class Sum<4>;
template class Sum<5>;

Multiply::Multiply (const DataTree&)
{
    addPorts (audioInA, audioInB, audioOut);
}

void Multiply::process (const BlockContext&)
{
    if (audioInA.isSilent() || audioInB.isSilent())
    {
        audioOut.setSilent();
        return;
    }

    audioOut.copyFrom (audioInA);
    const auto numSamples = static_cast<int> (audioOut.getNumSamples());
    const auto bChannels = audioInB.getNumChannels();
    // Keeps the modulo below from dividing by zero.
    if (bChannels == 0)
        return;
    // A mono B scales every output channel, as c % 1 is 0; a stereo B gives channels 0 and 1 their
    // own factor.
    for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (audioOut.getWritePointer (c), audioInB.getReadPointer (c % bChannels),
                                               numSamples);
}

Select::Select (const DataTree& tree) : select (ids::select, 0.0, 1.0, tree, 0.0)
{
    addPorts (audioInA, audioInB, select, audioOut);
}

void Select::process (const BlockContext&)
{
    // One value decides for the whole block, and the input not chosen has no influence, not even
    // through its silent flag.
    const auto& chosen = 0.5f > select.getValueAtBlockEnd() ? audioInA : audioInB;
    if (chosen.isSilent())
        audioOut.setSilent();
    else
        audioOut.copyFrom (chosen);
}

Clamp::Clamp (const DataTree& tree)
    : limit1 (ids::limit1, -limitRange, limitRange, tree, -1.0),
      limit2 (ids::limit2, -limitRange, limitRange, tree, 1.0)
{
    // The two limits are not registered as ports; process reads them once and holds them for the
    // block.
    addPorts (audioIn, audioOut);
}

void Clamp::process (const BlockContext&)
{
    const auto numSamples = static_cast<int> (audioOut.getNumSamples());
    if (! audioIn.hasConnection())
    {
        // These zeros bypass the limits: with limits of 1 and 2, an unconnected input gives 0
        // where a connected silent one gives 1.
        for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
            juce::FloatVectorOperations::clear (audioOut.getWritePointer (c), numSamples);
        return;
    }

    const auto first = static_cast<float> (limit1.getValue());
    const auto second = static_cast<float> (limit2.getValue());
    // Sorting lets the limits come in either order. Used unsorted, 1 as low and -1 as high would
    // turn every sample into 1.
    const auto low = std::min (second, first);
    const auto high = std::max (second, first);
    for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
    {
        const auto* in = audioIn.getReadPointer (c);
        auto* out = audioOut.getWritePointer (c);
        for (int s = 0; s < numSamples; ++s)
            out[s] = std::max (std::min (in[s], high), low);
    }
}
} // namespace tolvin
