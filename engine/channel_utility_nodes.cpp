/*
 * Three small routing nodes that copy, split or join audio channels without changing samples. Each
 * registers its ports in its constructor and, when its whole input is silent, marks its outputs
 * silent instead of copying.
 */
#include "engine/channel_utility_nodes.h"

#include "foundation/logging.h"

namespace tolvin
{
PassThru::PassThru()
{
    addPorts (audioIn, audioOut);
}

void PassThru::process (const BlockContext&)
{
    if (audioIn.isSilent())
        audioOut.setSilent();
    else
        audioOut.copyFrom (audioIn);
}

DualMonoSplitter::DualMonoSplitter()
{
    addPorts (audioIn, leftOut, rightOut);
}

void DualMonoSplitter::process (const BlockContext&)
{
    if (audioIn.isSilent())
    {
        leftOut.setSilent();
        rightOut.setSilent();
        return;
    }

    leftOut.copyChannelFrom (0, audioIn, 0);
    // A stereo input gives its channel 1 to the right side; any other input repeats channel 0.
    rightOut.copyChannelFrom (0, audioIn, audioIn.getNumChannels() == 2 ? 1 : 0);
}

DualMonoMerger::DualMonoMerger()
{
    addPorts (leftIn, rightIn, audioOut);
}

void DualMonoMerger::prepare (double, int)
{
    // Checked while preparing, so the warning is not repeated per block; process reads only
    // channel 0 of each input.
    if (leftIn.resolveLayout() != ChannelLayout::mono)
        luaWarning ("DualMonoMerger leftIn not mono, extra channels are discarded.");
    if (rightIn.resolveLayout() != ChannelLayout::mono)
        luaWarning ("DualMonoMerger rightIn not mono, extra channels are discarded.");
}

void DualMonoMerger::process (const BlockContext&)
{
    if (leftIn.isSilent() && rightIn.isSilent())
    {
        audioOut.setSilent();
        return;
    }

    std::size_t channel = 0;
    for (const auto* input : { &leftIn, &rightIn })
    {
        // setSilent applies to the whole output, so a single silent side has to be written as
        // zeros next to the copied one.
        if (input->isSilent())
            juce::FloatVectorOperations::clear (audioOut.getWritePointer (channel), audioOut.getNumSamples());
        else
            audioOut.copyChannelFrom (channel, *input, 0);
        ++channel;
    }
}
} // namespace tolvin
