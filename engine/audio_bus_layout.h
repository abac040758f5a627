#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tolvin
{
/** The audio and event terminals that the owner's host offers at this
    moment. The engine builds its graph's terminals from it and rebuilds when
    a new layout differs from the current one. */
struct AudioBusLayout
{
    /** One audio bus. */
    struct Bus
    {
        juce::String name;
        /** A ChannelLayout value: 0 mono, 1 stereo, anything else unsupported. */
        int channelLayout = 0;
        /** The host's own value for the bus; only carried and compared here. */
        std::uint64_t hostTag = 0;
        bool enabled = true;

        bool operator== (const Bus&) const = default;
    };

    std::vector<Bus> audioInputs;
    std::vector<Bus> audioOutputs;
    std::vector<juce::String> eventInputNames;

    bool operator== (const AudioBusLayout&) const = default;
};
} // namespace tolvin
