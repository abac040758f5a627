/*
 * Writes one time in seconds to every sample of the block, worked out anew per block from the
 * parameter that the unit selects, so a new setting or tempo shows as a step.
 */
#include "nodes/events/duration_node.h"

#include "nodes/events/period_units.h"

#include <cmath>

namespace tolvin
{
Duration::Duration (const DataTree& tree)
    : seconds (ids::seconds, 0.0, 120.0, tree, 1.0), hertz (ids::hertz, lowestHertz, 20.0, tree, 1.0),
      beats (ids::beats, 0.001, 32.0, tree, 1.0), unit (ids::unit, periodUnitChoices(), tree, ids::seconds)
{
    addPorts (audioOut);
}

void Duration::process (const BlockContext& context)
{
    const auto value = [&]
    {
        switch (unit.getIndex())
        {
            case unitHertz: return 1.0f / static_cast<float> (hertz.getValue());
            case unitBeats:
                // The negated comparison also catches a NaN tempo, and 0 never reaches the
                // division. At 120 bpm, 2 beats give 2 · 0.5 = 1 s.
                if (! (context.bpm > 0.0) || ! std::isfinite (context.bpm))
                    return 0.0f;
                return static_cast<float> (beats.getValue()) * static_cast<float> (60.0 / context.bpm);
            default: return static_cast<float> (seconds.getValue());
        }
    }();
    for (std::size_t c = 0; c < audioOut.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (audioOut.getWritePointer (c), value, context.numSamples);
}
} // namespace tolvin
