#include "engine/mod_parameter.h"

#include "engine/audio_output.h"
#include "engine/parameter_tree.h"

namespace tolvin
{
ModParameter::ModParameter (const juce::Identifier& name, double safeMinimum, double safeMaximum,
                            const DataTree& nodeTree, double defaultValue)
    : Port (name), parameter (name, safeMinimum, safeMaximum, nodeTree, defaultValue)
{
}

float ModParameter::getValueAtBlockStart() const
{
    return getValueAtSample (false);
}

float ModParameter::getValueAtBlockEnd() const
{
    return getValueAtSample (true);
}

float ModParameter::getValueAtSample (bool atBlockEnd) const
{
    // One visit of the kind for the value and both bounds: this runs for every parameter in every block.
    float sum = 0.0f, lower = 0.0f, upper = 0.0f;
    std::visit (
        [&] (const auto& kind)
        {
            sum = static_cast<float> (kind.getValue());
            lower = static_cast<float> (kind.getLowerBound());
            upper = static_cast<float> (kind.getUpperBound());
        },
        parameter.getVariant());
    const auto& sources = getSources();

    // Every source of one graph has the same block length; the first one's counts.
    const auto blockLength = sources.empty() ? std::size_t { 0 } : sources.front()->getNumSamples();

    if (blockLength > 0)
    {
        const auto index = atBlockEnd ? blockLength - 1 : 0;

        for (const auto* source : sources)
            if (! source->isSilent() && source->getNumChannels() > 0)
                sum += source->getReadPointer (0)[index];
    }

    return clampToBounds (sum, lower, upper);
}
} // namespace tolvin
