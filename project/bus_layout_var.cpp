/*
 * Turns a bus layout into script tables: busLayoutToVar runs busesToVar over the inputs and then
 * the outputs, and channelsName picks the text for each bus.
 */
#include "project/bus_layout_var.h"

#include "engine/channel_layout.h"

#include <vector>

namespace tolvin
{
namespace
{
    const char* channelsName (const AudioBusLayout::Bus& bus)
    {
        // Tested before the layout, so a stereo bus that is switched off reads "disabled".
        if (! bus.enabled)
            return "disabled";
        switch (bus.channelLayout)
        {
            case static_cast<int> (ChannelLayout::mono): return "mono";
            case static_cast<int> (ChannelLayout::stereo): return "stereo";
            default: return "unsupported";
        }
    }

    juce::var busesToVar (const std::vector<AudioBusLayout::Bus>& buses)
    {
        // Buses go in the array part and fields in the named part; without buses the list is empty
        // but still set.
        var::ArrayMap list;
        for (const auto& bus : buses)
        {
            var::ArrayMap entry;
            entry.named.set ("name", bus.name);
            entry.named.set ("channels", channelsName (bus));
            list.array.add (var::ArrayMap::clone (entry));
        }
        return var::ArrayMap::clone (list);
    }
} // namespace

var::ArrayMap busLayoutToVar (const AudioBusLayout& layout)
{
    var::ArrayMap table;
    table.named.set ("inputs", busesToVar (layout.audioInputs));
    table.named.set ("outputs", busesToVar (layout.audioOutputs));
    return table;
}
} // namespace tolvin
