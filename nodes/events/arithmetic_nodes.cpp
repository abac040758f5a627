#include "nodes/events/arithmetic_nodes.h"

#include "nodes/events/smoothed_value_fill.h"

#include <cmath>

namespace tolvin
{
Offset::Offset (const DataTree& tree) : offset (ids::offset, -offsetLimit, offsetLimit, tree, 0.0)
{
    addPorts (audioIn, offset, audioOut);
}

std::unique_ptr<Offset> Offset::create (const DataTree& tree)
{
    return std::make_unique<Offset> (tree);
}

void Offset::prepare (double sampleRate, int)
{
    smoothedOffset.reset (static_cast<int> (std::floor (rampSeconds * sampleRate)));
}

void Offset::initialise()
{
    smoothedOffset.setCurrentAndTargetValue (offset.getValueAtBlockStart());
}

bool Offset::isAtRestOnZero() const noexcept
{
    return ! smoothedOffset.isSmoothing() && smoothedOffset.getTargetValue() == 0.0f;
}

void Offset::process (const BlockContext&)
{
    smoothedOffset.setTargetValue (offset.getValueAtBlockEnd());

    if (audioIn.isSilent())
    {
        if (isAtRestOnZero())
            audioOut.setSilent();
        else
            dsp::fillFromSmoothedValue (smoothedOffset, audioOut.getWriteBlock());
        return;
    }

    if (isAtRestOnZero())
    {
        audioOut.copyFrom (audioIn);
        return;
    }

    dsp::fillFromSmoothedValue (smoothedOffset, audioOut.getWriteBlock());
    audioOut.addFrom (audioIn);
}
} // namespace tolvin
