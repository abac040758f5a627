#pragma once

#include "engine/audio_processor_node.h"

#include <string_view>

namespace tolvin
{
/** A time span as a constant control signal on every channel: "seconds",
    the period of "hertz", or "beats" at the block's tempo (0 for a tempo
    that is not above 0 or not finite). */
class Duration final : public AudioProcessorNode
{
public:
    static constexpr std::string_view typeName = "Duration";

    explicit Duration (const DataTree& tree);

    void process (const BlockContext& context) override;

private:
    AudioOutput audioOut { ids::audioOut, ChannelLayout::mono };
    NumberParameter<double> seconds;
    NumberParameter<double> hertz;
    NumberParameter<double> beats;
    ChoiceParameterOptionalCallback<0> unit;
};
} // namespace tolvin
