#pragma once

#include "engine/audio_bus_layout.h"
#include "engine/channel_layout.h"

namespace tolvin::graph_run
{
/** The buses the tools offer a project: one stereo input and one stereo output. */
inline AudioBusLayout makeStereoBusLayout (const juce::String& inputName, const juce::String& outputName)
{
    constexpr auto stereo = static_cast<int> (ChannelLayout::stereo);
    AudioBusLayout layout;
    layout.audioInputs.push_back ({ inputName, stereo });
    layout.audioOutputs.push_back ({ outputName, stereo });
    return layout;
}
} // namespace tolvin::graph_run
