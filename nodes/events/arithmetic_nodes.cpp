#include "nodes/events/arithmetic_nodes.h"

#include <cmath>

namespace tolvin
{
Offset::Offset (const DataTree& tree) : offset (ids::offset, -offsetLimit, offsetLimit, tree, 0.0)
{
    addPorts (audioIn, offset, audioOut);
}

void Offset::prepare (double sampleRate, int)
{
    offsetRamp.setRampLength (static_cast<int> (std::floor (rampSeconds * sampleRate)));
}

void Offset::initialise()
{
    offsetRamp.setCurrentAndTargetValue (offset.getValueAtBlockStart());
}

bool Offset::isAtRestOnZero() const noexcept
{
    return ! offsetRamp.isRamping() && offsetRamp.getTargetValue() == 0.0f;
}

void Offset::process (const BlockContext&)
{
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

    offsetRamp.fill (audioOut.getWriteBlock());
    audioOut.addFrom (audioIn);
}
} // namespace tolvin
