/*
 * Keeps an output's channel count, block length and silence flag in step with its layout function
 * and the current block.
 */
#include "engine/audio_output.h"

namespace tolvin
{
AudioOutput::AudioOutput (const juce::Identifier& name, LayoutFunction function)
    : Port (name), layoutFunction (std::move (function))
{
}

// Wrapping the fixed layout in a function lets both kinds of output share one path in
// getChannelLayout.
AudioOutput::AudioOutput (const juce::Identifier& name, ChannelLayout fixedLayout)
    : AudioOutput (name, LayoutFunction ([fixedLayout] { return fixedLayout; }))
{
}

ChannelLayout AudioOutput::getChannelLayout() const
{
    return layoutFunction();
}

void AudioOutput::updateChannels (double, int)
{
    numChannels = tolvin::getNumChannels (getChannelLayout());
    silent = false;
}

void AudioOutput::beginBlock (const BlockContext& context)
{
    numSamples = static_cast<std::size_t> (context.numSamples);
    jassert (numSamples <= capacity);
    // Silence lasts for one block, so process must call setSilent again in each silent block.
    silent = false;
}
} // namespace tolvin
