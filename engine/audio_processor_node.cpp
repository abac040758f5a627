/*
 * Sorts a node's ports into lists as they are registered and wraps the virtual prepare, process
 * and reset calls in the port work they depend on. The initialised flag links the three wrappers:
 * preparing or resetting clears it, and the next block runs initialise and sets it again.
 */
#include "engine/audio_processor_node.h"

namespace tolvin
{
void AudioProcessorNode::addPort (Port& port)
{
    if (port.isInput())
        ports.insert (ports.begin(), &port);
    else
        ports.push_back (&port);

    if (auto* input = dynamic_cast<AudioInput*> (&port))
    {
        if (mainInput == nullptr)
            mainInput = input;
        else
            inputs.push_back (input);
    }
    else if (auto* output = dynamic_cast<AudioOutput*> (&port))
    {
        if (mainOutput == nullptr)
            mainOutput = output;
        else
            outputs.push_back (output);
    }
}

bool AudioProcessorNode::hasStereoInput()
{
    if (mainInput == nullptr)
        return false;

    bool stereo = mainInput->resolveLayout() == ChannelLayout::stereo;
    // resolveLayout stands to the left of the || so that it runs for every input. With the
    // operands swapped, a stereo main input would short-circuit the call and leave the further
    // inputs unresolved.
    for (auto* input : inputs)
        stereo = input->resolveLayout() == ChannelLayout::stereo || stereo;

    return stereo;
}

ChannelLayout AudioProcessorNode::getInputsLayout()
{
    return hasStereoInput() ? ChannelLayout::stereo : ChannelLayout::mono;
}

void AudioProcessorNode::setLatency (int samples)
{
    if (samples == latency)
        return;

    latency = samples;
    if (listener != nullptr)
        listener->latencyChanged (latency);
}

void AudioProcessorNode::notifyNodeChanged()
{
    if (listener != nullptr)
        listener->nodeChanged();
}

void AudioProcessorNode::prepareWithPorts (double sampleRate, int maxBlockSize, int inputLatency)
{
    initialised = false;
    forEachAudioPort ([&] (PortWithBuffer& port) { port.updateChannels (sampleRate, maxBlockSize); });
    setInputLatency (inputLatency);
    prepare (sampleRate, maxBlockSize);
}

void AudioProcessorNode::processWithPorts (const BlockContext& context)
{
    forEachAudioPort ([&] (PortWithBuffer& port) { port.beginBlock (context); });

    // This comes after the ports began the block, so initialise can already use them for the
    // current block, and before process, which relies on the start values.
    if (! initialised)
    {
        initialise();
        initialised = true;
    }

    process (context);
}

void AudioProcessorNode::resetWithPorts()
{
    initialised = false;
    forEachAudioPort ([] (PortWithBuffer& port) { port.reset(); });
    reset();
}
} // namespace tolvin
