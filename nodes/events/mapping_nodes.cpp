#include "nodes/events/mapping_nodes.h"

#include "dsp/blocks/gain_ramp.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    constexpr double pointRange = 16'000'000.0;

    /** The point on the segment from (x0, y0) to (x1, y1) at x, x inside
        [x0, x1] and x0 < x1: in double precision and by the fraction of the
        way along, which stays in [0, 1] however close the ends lie, so the
        result never leaves [y0, y1]. */
    float alongSegment (double x, double x0, double x1, double y0, double y1) noexcept
    {
        const auto fraction = (x - x0) / (x1 - x0);
        return static_cast<float> (y0 + fraction * (y1 - y0));
    }

    void fillOutput (AudioOutput& output, double value) noexcept
    {
        for (std::size_t c = 0; c < output.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (output.getWritePointer (c), static_cast<float> (value),
                                               static_cast<int> (output.getNumSamples()));
    }

    /** Output channel c is mapping (x) of input channel c, sample by sample,
        x widened to double: the limits are compared in the parameters' own
        precision, so a limited x lies exactly on its segment. */
    template <typename Mapping>
    void mapChannels (const AudioInput& input, AudioOutput& output, Mapping&& mapping) noexcept
    {
        for (std::size_t c = 0; c < output.getNumChannels(); ++c)
        {
            const auto* in = input.getReadPointer (c);
            auto* out = output.getWritePointer (c);
            for (std::size_t s = 0; s < output.getNumSamples(); ++s)
                out[s] = mapping (static_cast<double> (in[s]));
        }
    }
} // namespace

LinearMapping::LinearMapping (const DataTree& tree)
    : minInput (ids::minInput, -pointRange, pointRange, tree, 0.0),
      maxInput (ids::maxInput, -pointRange, pointRange, tree, 1.0),
      minOutput (ids::minOutput, -pointRange, pointRange, tree, 0.0),
      maxOutput (ids::maxOutput, -pointRange, pointRange, tree, 1.0)
{
    addPorts (audioIn, audioOut);
}

void LinearMapping::process (const BlockContext&)
{
    if (audioIn.isSilent())
    {
        audioOut.setSilent();
        return;
    }

    const auto x0 = minInput.getValue(), x1 = maxInput.getValue();
    const auto y0 = minOutput.getValue(), y1 = maxOutput.getValue();
    if (x0 == x1)
    {
        fillOutput (audioOut, y0);
        return;
    }

    // Limited as x' = x0 when x0 > x, else x1 when x1 < x: with x0 above x1
    // every input lands on one of the ends.
    mapChannels (audioIn, audioOut,
                 [&] (double x)
                 {
                     const auto limited = x0 > x ? x0 : (x1 < x ? x1 : x);
                     return alongSegment (limited, x0, x1, y0, y1);
                 });
}

DualLinearMapping::DualLinearMapping (const DataTree& tree)
    : minInput (ids::minInput, -pointRange, pointRange, tree, 0.0),
      centerInput (ids::centerInput, -pointRange, pointRange, tree, 0.5),
      maxInput (ids::maxInput, -pointRange, pointRange, tree, 1.0),
      minOutput (ids::minOutput, -pointRange, pointRange, tree, 0.0),
      centerOutput (ids::centerOutput, -pointRange, pointRange, tree, 0.5),
      maxOutput (ids::maxOutput, -pointRange, pointRange, tree, 1.0)
{
    addPorts (audioIn, audioOut);
}

void DualLinearMapping::process (const BlockContext&)
{
    if (audioIn.isSilent())
    {
        audioOut.setSilent();
        return;
    }

    const auto x0 = minInput.getValue(), xc = centerInput.getValue(), x1 = maxInput.getValue();
    const auto y0 = minOutput.getValue(), yc = centerOutput.getValue(), y1 = maxOutput.getValue();
    if (! (x0 < xc && xc < x1))
    {
        fillOutput (audioOut, yc);
        return;
    }

    mapChannels (audioIn, audioOut,
                 [&] (double x)
                 {
                     if (xc > x)
                         return alongSegment (std::max (x, x0), x0, xc, y0, yc);
                     return alongSegment (std::min (x, x1), xc, x1, yc, y1);
                 });
}

LinearLoudnessGain::LinearLoudnessGain (const DataTree& tree)
    : value (ids::value, 0.0, 1.0, tree, 0.0), dBGainAtHalf (ids::dBGainAtHalf, -40.0, 40.0, tree, -6.0),
      dBGainAtFull (ids::dBGainAtFull, 0.0, 40.0, tree, 0.0)
{
    addPorts (audioIn, value, audioOut);
    dBGainAtHalf.setCallback ([this] { updateRange(); });
    dBGainAtFull.setCallback ([this] { updateRange(); });
    updateRange();
}

void LinearLoudnessGain::updateRange() noexcept
{
    curve.setRange (static_cast<float> (dBGainAtHalf.getValue()), static_cast<float> (dBGainAtFull.getValue()));
}

void LinearLoudnessGain::prepare (double sampleRate, int)
{
    curve.value.sampleRate = static_cast<float> (sampleRate);
    curve.value.reset();
}

void LinearLoudnessGain::initialise()
{
    curve.value.values[0].setCurrentAndTargetValue (value.getValueAtBlockStart());
}

void LinearLoudnessGain::process (const BlockContext& context)
{
    // An empty block has no end to take parameters at, and nothing to write.
    if (context.numSamples == 0)
        return;

    if (audioIn.isSilent())
    {
        audioOut.setSilent();
        return;
    }

    auto& ramp = curve.value.values[0];
    ramp.setTargetValue (value.getValueAtBlockEnd());
    dsp::applyCurvedGainRamp (
        ramp, [this] (float* values, std::size_t count) noexcept { curve.applyCurve (values, count); },
        audioIn.getReadBlock(), audioOut.getWriteBlock());
}
} // namespace tolvin
